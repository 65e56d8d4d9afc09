#include "people/people_copy.h"

#include <sqlite3.h>

#include <string>

#include "readings/sqlite_handles.h"
#include "readings/store.h"

namespace {

// Long enough for a reading's insertion, which the copy must never fail.
constexpr int busy_wait_ms = 5000;

constexpr const char* create_statement =
    "CREATE TABLE IF NOT EXISTS people_copy(badge TEXT PRIMARY KEY, employee_id TEXT NOT NULL, "
    "name TEXT NOT NULL, contact TEXT NOT NULL)";
constexpr const char* insert_statement =
    "INSERT INTO people_copy(badge, employee_id, name, contact) VALUES(?, ?, ?, ?)";
constexpr const char* select_statement = "SELECT badge, employee_id, name, contact FROM people_copy";
constexpr const char* exists_statement =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'people_copy'";

[[noreturn]] void fail(sqlite3* connection)
{
    throw StoreError(std::string(database_file_name) + ": people copy: " + sqlite3_errmsg(connection));
}

SqliteConnection open_store(const std::filesystem::path& database)
{
    // SQLite takes file names in UTF-8 everywhere.
    const std::u8string name = database.u8string();
    sqlite3* raw = nullptr;
    const int result =
        sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteConnection connection(raw);
    if (result != SQLITE_OK) {
        fail(connection.get());
    }
    sqlite3_busy_timeout(connection.get(), busy_wait_ms);
    return connection;
}

SqliteStatement prepare(sqlite3* connection, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    const int result = sqlite3_prepare_v2(connection, sql, -1, &raw, nullptr);
    SqliteStatement statement(raw);
    if (result != SQLITE_OK) {
        fail(connection);
    }
    return statement;
}

void execute(sqlite3* connection, const char* sql)
{
    if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(connection);
    }
}

void bind(sqlite3* connection, sqlite3_stmt* statement, int index, const std::string& text)
{
    if (sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC)
        != SQLITE_OK) {
        fail(connection);
    }
}

}  // namespace

void save_people_copy(const std::filesystem::path& database, const People& people)
{
    const SqliteConnection connection = open_store(database);
    sqlite3* db = connection.get();
    // A failure anywhere leaves the transaction open; closing the
    // connection rolls it back.
    execute(db, "BEGIN IMMEDIATE");
    execute(db, create_statement);
    execute(db, "DELETE FROM people_copy");
    const SqliteStatement insert = prepare(db, insert_statement);
    for (const auto& [badge, person] : people) {
        sqlite3_reset(insert.get());
        bind(db, insert.get(), 1, badge);
        bind(db, insert.get(), 2, person.employee_id);
        bind(db, insert.get(), 3, person.name);
        bind(db, insert.get(), 4, person.contact);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            fail(db);
        }
    }
    execute(db, "COMMIT");
}

std::optional<People> load_people_copy(const std::filesystem::path& database)
{
    const SqliteConnection connection = open_store(database);
    sqlite3* db = connection.get();
    execute(db, "BEGIN");
    const SqliteStatement exists = prepare(db, exists_statement);
    if (sqlite3_step(exists.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    const SqliteStatement select = prepare(db, select_statement);
    People people;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        people.emplace(column_text(select.get(), 0),
                       PersonIdentity{column_text(select.get(), 1), column_text(select.get(), 2),
                                      column_text(select.get(), 3)});
    }
    if (step != SQLITE_DONE) {
        fail(db);
    }
    return people;
}
