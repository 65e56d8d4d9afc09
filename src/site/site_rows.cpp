#include "site/site_rows.h"

namespace {

constexpr std::size_t columns = 11;

}  // namespace

const char* const day_statement =
    "SELECT console, employee_id, name, contact, temp, status, time, date, color "
    "FROM readings WHERE date = $1 ORDER BY time, console, store_id, local_id";

const char* const update_statement =
    "UPDATE readings SET employee_id = $4, name = $5, contact = $6, temp = $7, status = $8, "
    "time = $9, date = $10, color = $11 WHERE console = $1 AND store_id = $2 AND local_id = $3";

std::string insert_statement(std::size_t rows)
{
    std::string sql =
        "INSERT INTO readings(console, store_id, local_id, employee_id, name, contact, temp, "
        "status, time, date, color) VALUES ";
    std::size_t parameter = 1;
    for (std::size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ",(";
        for (std::size_t column = 0; column < columns; ++column) {
            sql += (column == 0 ? "$" : ",$") + std::to_string(parameter++);
        }
        sql += ")";
    }
    sql += " ON CONFLICT DO NOTHING RETURNING local_id";
    return sql;
}

std::vector<std::string> row_values(const std::string& console, const std::string& store_id,
                                    const std::vector<ForwardedRow>& rows)
{
    std::vector<std::string> values;
    values.reserve(rows.size() * columns);
    for (const ForwardedRow& row : rows) {
        const ReadingRecord& r = row.record;
        values.insert(values.end(), {console, store_id, std::to_string(row.local_id), r.employee_id,
                                     r.name, r.contact, r.temp, r.status, r.time, r.date, r.color});
    }
    return values;
}
