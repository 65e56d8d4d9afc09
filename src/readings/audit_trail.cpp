/*
 * Appends audit rows to the readings database, over a connection opened for that one row or one
 * the caller already holds. AuditTrail::record opens the file, hands the connection to
 * record_audit_row and turns a StoreError into a line on standard error; record_edit looks up the
 * readings an edit touches and sends each through record. The table must exist before a row can go
 * in, so audit_table_creation has to come first.
 */
#include "readings/audit_trail.h"

#include <sqlite3.h>

#include <iostream>

#include "readings/reading_identity.h"
#include "readings/sqlite_handles.h"
#include "readings/store.h"

namespace {

// Rows are written on the GUI thread, Exit's too: a store held by another
// program costs the row (and a line on standard error), never a frozen
// window. The reader's own insertions hold the file for milliseconds.
constexpr int busy_wait_ms = 250;
// At start-up, as long as the store's own set-up waits.
constexpr int setup_wait_ms = 5000;

// AUTOINCREMENT keeps SQLite from giving out a seq again, even after its row is deleted.
constexpr const char* create_statement =
    "CREATE TABLE IF NOT EXISTS audit_trail(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
    "audit_id TEXT NOT NULL UNIQUE, at TEXT NOT NULL, console TEXT NOT NULL, "
    "action TEXT NOT NULL, detail TEXT NOT NULL)";
constexpr const char* insert_statement =
    "INSERT INTO audit_trail(audit_id, at, console, action, detail) VALUES (?1, ?2, ?3, ?4, ?5)";

// Without SQLITE_OPEN_CREATE a missing file is an error rather than a new, empty database.
SqliteConnection open_database(const std::filesystem::path& database, int wait_ms = busy_wait_ms)
{
    return open_sqlite(database, SQLITE_OPEN_READWRITE, std::chrono::milliseconds(wait_ms));
}

constexpr const char* audit_file = "audit trail";

}  // namespace

void audit_table_creation(const std::filesystem::path& database)
{
    const SqliteConnection connection = open_database(database, setup_wait_ms);
    execute_sqlite(connection.get(), create_statement, sqlite_file_name(database));
}

void record_audit_row(sqlite3* connection, std::string_view console, std::string_view action,
                      const std::string& detail)
{
    const SqliteStatement insert =
        prepare_sqlite(connection, insert_statement, audit_file,
                       {random_reading_id(), taken_at_now(), std::string(console), std::string(action), detail});
    // An INSERT yields no rows, so a single step runs it to its end and SQLITE_DONE is the only
    // success.
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        throw_store_error(connection, audit_file);
    }
}

void AuditTrail::begin(std::filesystem::path database, std::string console)
{
    database_ = std::move(database);
    console_ = std::move(console);
}

void AuditTrail::record(std::string_view action, const std::string& detail) const
{
    if (database_.empty()) {
        return;
    }
    try {
        const SqliteConnection connection = open_database(database_);
        record_audit_row(connection.get(), console_, action, detail);
    } catch (const StoreError& error) {
        std::cerr << "Kelvaro: audit: " + std::string(action) + " not recorded: " + error.what() + "\n"
                  << std::flush;
    }
}

void AuditTrail::record_edit(const EditTarget& target) const
{
    if (database_.empty()) {
        return;
    }
    try {
        // record() catches its own StoreError, so one refused row does not keep the remaining ids
        // from being tried; the catch below is for the lookup.
        for (const std::string& id : reading_ids_of(target, database_)) {
            record(audit_action::reading_edited, id);
        }
    } catch (const StoreError& error) {
        std::cerr << "Kelvaro: audit: reading edited not recorded: " + std::string(error.what()) + "\n"
                  << std::flush;
    }
}
