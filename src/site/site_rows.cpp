/*
 * Builds the statements and parameter values for the site's readings table. insert_statement and
 * row_values belong together: for the same number of rows both go through the same columns in the
 * same order, as update_statement and identity_values do for one row. The temperature, unit and
 * class are derived from the texts, which are sent beside them unchanged. taken_at_of settles a
 * reading's moment, and month_of works out the UTC month from that same moment.
 */
#include "site/site_rows.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <utility>

#include "readings/reading_identity.h"
#include "readings/temperature_text.h"

namespace {

// The column list in insert_statement, the placeholders and the values in row_values must all keep
// to this count and order.
constexpr std::size_t columns = 14;

// The typed columns that a row may leave empty: an empty text stands for
// NULL there (the texts never reach them).
const std::array<std::string, columns> placeholders{
    "$", "$", "$", "NULLIF($%,'')::numeric", "NULLIF($%,'')", "NULLIF($%,'')", "$", "$", "$",
    "$", "$", "$", "$", "$"};

// Column 3 with number 4 gives NULLIF($4,'')::numeric; column 0 has no '%', so number 1 is
// appended and gives $1.
std::string parameter(std::size_t column, std::size_t number)
{
    std::string text = placeholders[column];
    const std::size_t at = text.find('%');
    const std::string digits = std::to_string(number);
    return at == std::string::npos ? text + digits : text.replace(at, 1, digits);
}

// Reads count decimal digits from position at: "05" gives 0 * 10 + 5 = 5. The range and the
// characters are the caller's to ensure.
int digits(const std::string& text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string month_text(std::chrono::sys_seconds utc)
{
    const std::chrono::year_month_day utc_day{std::chrono::floor<std::chrono::days>(utc)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-01 00:00:00+00", int(utc_day.year()),
                  unsigned(utc_day.month()));
    return text;
}

}  // namespace

const char* const day_statement =
    "SELECT console, employee_id, name, contact, temp, status, time, date, color "
    "FROM readings WHERE date = $1 ORDER BY time, console, taken_at, stored_at";

// The console is part of the condition, so an edit changes a row only under the console that sent
// it.
const char* const update_statement =
    "UPDATE readings SET employee_id = $2, name = $3, contact = $4 WHERE reading_id = $1 AND console = $5";

const char* const partition_statement = "SELECT kelvaro_month_partition($1)";

// Numbers run on across rows: the second row takes $15 to $28. rows must be at least 1, as VALUES
// needs a row, and PostgreSQL's limit of 65535 parameters allows 4681 rows at most.
std::string insert_statement(std::size_t rows)
{
    std::string sql =
        "INSERT INTO readings(reading_id, console, taken_at, temperature, unit, class, "
        "employee_id, name, contact, temp, status, time, date, color) VALUES ";
    std::size_t number = 1;
    for (std::size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ",(";
        for (std::size_t column = 0; column < columns; ++column) {
            sql += (column == 0 ? "" : ",") + parameter(column, number++);
        }
        sql += ")";
    }
    // A reading the table already holds is skipped and its id not returned, so sending a batch
    // again is harmless and the ids that come back are the new rows.
    sql += " ON CONFLICT DO NOTHING RETURNING reading_id";
    return sql;
}

std::vector<std::string> row_values(const std::string& console, const std::vector<ForwardedRow>& rows)
{
    std::vector<std::string> values;
    values.reserve(rows.size() * columns);
    for (const ForwardedRow& row : rows) {
        const ReadingRecord& r = row.record;
        // A temperature, unit or class that cannot be derived goes as an empty text, which its
        // placeholder turns into NULL.
        values.insert(values.end(),
                      {row.reading_id, console, taken_at_of(row), temperature_of(r.temp).value_or(""),
                       unit_of(r.temp).value_or(""), class_of(r).value_or(""), r.employee_id, r.name,
                       r.contact, r.temp, r.status, r.time, r.date, r.color});
    }
    return values;
}

std::vector<std::string> identity_values(const std::string& console, const ForwardedRow& row)
{
    return {row.reading_id, row.record.employee_id, row.record.name, row.record.contact, console};
}

std::string taken_at_of(const ForwardedRow& row)
{
    // The form the store writes; anything else is not trusted as a moment.
    const std::string& t = row.taken_at;
    // For example "2024-05-01 00:30:00+02:00", 25 characters; month_of reads its digits at these
    // fixed places.
    const bool stored_form = t.size() == 25 && t[4] == '-' && t[7] == '-' && t[10] == ' '
                             && t[13] == ':' && t[16] == ':' && (t[19] == '+' || t[19] == '-')
                             && t[22] == ':'
                             && t.find_first_not_of("0123456789-: +") == std::string::npos;
    if (stored_form) {
        return t;
    }
    // Otherwise the moment is rebuilt from the date and time texts, and if that fails too the
    // present moment stands in, so there is always a value.
    return taken_at_text(row.record.date, row.record.time, Offset::at_that_time)
        .value_or(taken_at_now());
}

std::string month_of(const ForwardedRow& row)
{
    using namespace std::chrono;
    const std::string t = taken_at_of(row);
    const sys_days day = year_month_day{year{digits(t, 0, 4)}, month{unsigned(digits(t, 5, 2))},
                                        std::chrono::day{unsigned(digits(t, 8, 2))}};
    // The offset in minutes is subtracted to reach UTC: 00:30 on 1 May at +02:00 has offset 120
    // and becomes 22:30 on 30 April, so the month is April. Seconds are left out, since they
    // cannot move a whole minute into another month.
    const int offset = (t[19] == '-' ? -1 : 1) * (digits(t, 20, 2) * 60 + digits(t, 23, 2));
    return month_text(day + hours{digits(t, 11, 2)} + minutes{digits(t, 14, 2)} - minutes{offset});
}

std::string present_month()
{
    // The same text form as month_of gives, so the two compare as strings.
    return month_text(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

std::optional<std::string> temperature_of(const std::string& temp)
{
    // Cuts the text at the first character that cannot belong to a number: "36.6 C" leaves "36.6".
    // Without such a character end is npos and the whole text is taken.
    const std::size_t end = temp.find_first_not_of("+-.0123456789");
    const std::optional<double> number = parse_plain_decimal(std::string_view(temp).substr(0, end));
    // numeric(4,1) holds less than a thousand.
    if (!number || *number <= -999.95 || *number >= 999.95) {
        return std::nullopt;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", *number);
    return text;
}

std::optional<std::string> unit_of(const std::string& temp)
{
    // Without a usable temperature there is no unit either, so a unit is never stored alone.
    if (!temperature_of(temp) || temp.empty()) {
        return std::nullopt;
    }
    const char last = temp.back();
    if (last == 'C' || last == 'F') {
        return std::string(1, last);
    }
    return std::nullopt;
}

std::optional<std::string> class_of(const ReadingRecord& record)
{
    static const std::array<std::pair<const char*, const char*>, 4> by_colour{{
        {"#ff7ff4", "LOW"}, {"#58ff42", "NORMAL"}, {"#fffc00", "SLIGHT"}, {"#ff0000", "HIGH"}}};
    for (const auto& [colour, name] : by_colour) {
        // The match is exact, case included: "#ff0000" is HIGH, while "#FF0000" has no class.
        if (record.color == colour) {
            return name;
        }
    }
    return std::nullopt;
}
