#include "people/people_copy.h"

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "readings/sqlite_handles.h"
#include "readings/store.h"

namespace {

// Long enough for a reading's insertion, which the copy must never fail.
constexpr std::chrono::milliseconds busy_wait{5000};

// Rows written per transaction: a reading's insertion waits at most for one
// such batch, never for the whole directory.
constexpr std::size_t batch_rows = 2000;
// Between batches, so that a reading waiting for the file gets its turn.
constexpr std::chrono::milliseconds pause_between_batches{10};

constexpr const char* create_next_statement =
    "DROP TABLE IF EXISTS people_copy_next; "
    "CREATE TABLE people_copy_next(badge TEXT PRIMARY KEY, employee_id TEXT NOT NULL, "
    "name TEXT NOT NULL, contact TEXT NOT NULL)";
constexpr const char* insert_statement =
    "INSERT INTO people_copy_next(badge, employee_id, name, contact) VALUES(?, ?, ?, ?)";
constexpr const char* swap_statement =
    "BEGIN IMMEDIATE; DROP TABLE IF EXISTS people_copy; "
    "ALTER TABLE people_copy_next RENAME TO people_copy; COMMIT";
constexpr const char* select_statement = "SELECT badge, employee_id, name, contact FROM people_copy";
constexpr const char* exists_statement =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'people_copy'";

const std::string copy_name = std::string(database_file_name) + ": people copy";

SqliteConnection open_store(const std::filesystem::path& database)
{
    return open_sqlite(database, SQLITE_OPEN_READWRITE, busy_wait);
}

SqliteStatement prepare(sqlite3* connection, const char* sql)
{
    return prepare_sqlite(connection, sql, copy_name);
}

void execute(sqlite3* connection, const char* sql)
{
    execute_sqlite(connection, sql, copy_name);
}

}  // namespace

// Written beside the copy in use, a batch at a time, then put in its place
// in one short transaction.
void save_people_copy(const std::filesystem::path& database, const People& people)
{
    const SqliteConnection connection = open_store(database);
    sqlite3* db = connection.get();
    // A failure anywhere leaves a transaction open; closing the connection
    // rolls it back, and the copy in use stays. The site has the directory,
    // so a copy lost in a power cut costs nothing: no sync at each batch.
    execute(db, "PRAGMA synchronous=NORMAL");
    execute(db, create_next_statement);
    const SqliteStatement insert = prepare(db, insert_statement);
    std::size_t in_batch = 0;
    execute(db, "BEGIN IMMEDIATE");
    for (const auto& [badge, person] : people) {
        if (in_batch == batch_rows) {
            execute(db, "COMMIT");
            std::this_thread::sleep_for(pause_between_batches);
            execute(db, "BEGIN IMMEDIATE");
            in_batch = 0;
        }
        sqlite3_reset(insert.get());
        bind_text(insert.get(), 1, badge);
        bind_text(insert.get(), 2, person.employee_id);
        bind_text(insert.get(), 3, person.name);
        bind_text(insert.get(), 4, person.contact);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            throw_store_error(db, copy_name);
        }
        ++in_batch;
    }
    execute(db, "COMMIT");
    execute(db, swap_statement);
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
        throw_store_error(db, copy_name);
    }
    return people;
}
