#include "site/site_rows.h"

namespace {

constexpr std::size_t columns = 11;

}  // namespace

const char* const day_statement =
    "SELECT console, employee_id, name, contact, temp, status, time, date, color "
    "FROM readings WHERE date = $1 ORDER BY time, console, store_id, local_id";

std::string upsert_statement(std::size_t rows)
{
    // Rows already at the site are updated, the others inserted, in one
    // statement and so one transaction. Unlike ON CONFLICT DO UPDATE, which
    // reads the stored row, this needs no right to read readings beyond
    // their key: the consoles' role may only add and change them.
    std::string sql =
        "WITH batch(console, store_id, local_id, employee_id, name, contact, temp, status, "
        "time, date, color) AS (VALUES ";
    std::size_t parameter = 1;
    for (std::size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ",(";
        for (std::size_t column = 0; column < columns; ++column) {
            sql += (column == 0 ? "$" : ",$") + std::to_string(parameter++);
            if (column == 2) {
                sql += "::bigint";
            }
        }
        sql += ")";
    }
    sql += "), changed AS (UPDATE readings r SET employee_id = b.employee_id, name = b.name, "
           "contact = b.contact, temp = b.temp, status = b.status, time = b.time, date = b.date, "
           "color = b.color FROM batch b WHERE r.console = b.console AND r.store_id = b.store_id "
           "AND r.local_id = b.local_id RETURNING r.console, r.store_id, r.local_id) "
           "INSERT INTO readings(console, store_id, local_id, employee_id, name, contact, temp, "
           "status, time, date, color) SELECT * FROM batch "
           "WHERE (console, store_id, local_id) NOT IN (SELECT * FROM changed) "
           // Only a batch still committing on a connection given up for dead
           // can have inserted the same row meanwhile; its texts are as new.
           "ON CONFLICT DO NOTHING";
    return sql;
}

std::vector<std::string> upsert_values(const std::string& console, const std::string& store_id,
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
