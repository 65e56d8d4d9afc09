#include "readings/unstored_file.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "readings/private_files.h"
#include "readings/sqlite_handles.h"

namespace {

constexpr std::chrono::milliseconds busy_wait{1000};

constexpr const char* replace_script =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS unstored(seq INTEGER PRIMARY KEY, reading_id TEXT, taken_at TEXT, "
    "employee_id TEXT, name TEXT, contact TEXT, temp TEXT, status TEXT, time TEXT, date TEXT, "
    "color TEXT);"
    "DELETE FROM unstored;";
constexpr const char* insert_statement =
    "INSERT INTO unstored(reading_id, taken_at, employee_id, name, contact, temp, status, time, "
    "date, color) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* select_statement =
    "SELECT reading_id, taken_at, employee_id, name, contact, temp, status, time, date, color "
    "FROM unstored ORDER BY seq";

bool exists(const std::string& file)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(file, error));
}

void insert(sqlite3* connection, sqlite3_stmt* statement, const IdentifiedReading& reading,
            const std::string& file)
{
    const ReadingRecord& r = reading.record;
    int index = 0;
    for (const std::string* text : {&reading.reading_id, &reading.taken_at, &r.employee_id, &r.name,
                                     &r.contact, &r.temp, &r.status, &r.time, &r.date, &r.color}) {
        bind_text(statement, ++index, *text);
    }
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        throw_store_error(connection, file);
    }
}

}  // namespace

void write_unstored_file(const std::string& file, const std::vector<IdentifiedReading>& readings)
{
    if (readings.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return;
    }
    if (!exists(file)) {
        try {
            create_private_file(file);
        } catch (const std::filesystem::filesystem_error& failure) {
            throw StoreError(file + ": " + failure.code().message());
        }
    }
    const SqliteConnection connection = open_sqlite(file, SQLITE_OPEN_READWRITE, busy_wait);
    if (!sqlite_succeeds(connection.get(), replace_script)) {
        throw_store_error(connection.get(), file);
    }
    {
        const SqliteStatement statement = prepare_sqlite(connection.get(), insert_statement, file);
        for (const IdentifiedReading& reading : readings) {
            insert(connection.get(), statement.get(), reading, file);
        }
    }
    if (!sqlite_succeeds(connection.get(), "COMMIT")) {
        throw_store_error(connection.get(), file);
    }
}

std::vector<IdentifiedReading> read_unstored_file(const std::string& file)
{
    if (!exists(file)) {
        return {};
    }
    const SqliteConnection connection = open_sqlite(file, SQLITE_OPEN_READONLY, busy_wait);
    const SqliteStatement statement = prepare_sqlite(connection.get(), select_statement, file);
    std::vector<IdentifiedReading> readings;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = statement.get();
        readings.push_back({column_text(row, 0),
                            column_text(row, 1),
                            {column_text(row, 2), column_text(row, 3), column_text(row, 4),
                             column_text(row, 5), column_text(row, 6), column_text(row, 7),
                             column_text(row, 8), column_text(row, 9)}});
    }
    if (result != SQLITE_DONE) {
        throw_store_error(connection.get(), file);
    }
    return readings;
}
