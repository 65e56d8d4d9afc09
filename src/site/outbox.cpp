#include "site/outbox.h"

#include <sqlite3.h>

#include <chrono>

namespace {

// Long enough for the reader's insertion or an edit to finish.
constexpr std::chrono::milliseconds busy_wait{5000};

constexpr const char* outbox_probe = "SELECT 1 FROM site_outbox LIMIT 0";
constexpr const char* row_id_outbox_probe = "SELECT local_id FROM site_outbox LIMIT 0";
constexpr const char* create_script =
    "CREATE TABLE IF NOT EXISTS site_outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
    "reading_id TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS site_set_aside(reading_id TEXT PRIMARY KEY, reason TEXT NOT NULL, "
    "seq INTEGER NOT NULL);";
// An outbox of row ids from before identities: its entries become the
// identities of the rows those ids name now, in the same order.
constexpr const char* row_id_outbox_migration =
    "DROP TRIGGER IF EXISTS site_outbox_insertion;"
    "DROP TRIGGER IF EXISTS site_outbox_edit;"
    "ALTER TABLE site_outbox RENAME TO site_outbox_row_ids;"
    "CREATE TABLE site_outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, reading_id TEXT NOT NULL);"
    "INSERT INTO site_outbox(seq, reading_id) SELECT o.seq, d.READING_ID "
    "FROM site_outbox_row_ids o JOIN device_data d ON d.rowid = o.local_id ORDER BY o.seq;"
    "DROP TABLE site_outbox_row_ids;";
constexpr const char* every_reading =
    "INSERT INTO site_outbox(reading_id) SELECT READING_ID FROM device_data "
    "WHERE READING_ID IS NOT NULL ORDER BY rowid";
// A row inserted or edited without an identity (by another program, or a
// console of an earlier version) is never refused: it joins the outbox once
// it gets its identity, at the next start.
constexpr const char* triggers_and_retry =
    "DROP TRIGGER IF EXISTS site_outbox_insertion;"
    "DROP TRIGGER IF EXISTS site_outbox_edit;"
    "DROP TRIGGER IF EXISTS site_outbox_naming;"
    "CREATE TRIGGER site_outbox_insertion AFTER INSERT ON device_data "
    "WHEN new.READING_ID IS NOT NULL "
    "BEGIN INSERT INTO site_outbox(reading_id) VALUES (new.READING_ID); END;"
    "CREATE TRIGGER site_outbox_edit AFTER UPDATE OF EMPLOYEE_ID, NAME, CONTACT ON device_data "
    "WHEN new.READING_ID IS NOT NULL "
    "BEGIN INSERT INTO site_outbox(reading_id) VALUES (new.READING_ID); END;"
    "CREATE TRIGGER site_outbox_naming AFTER UPDATE OF READING_ID ON device_data "
    "WHEN old.READING_ID IS NULL AND new.READING_ID IS NOT NULL "
    "BEGIN INSERT INTO site_outbox(reading_id) VALUES (new.READING_ID); END;"
    "INSERT INTO site_outbox(reading_id) SELECT reading_id FROM site_set_aside ORDER BY seq;"
    "DELETE FROM site_set_aside;";
constexpr const char* batch_statement =
    "WITH batch AS (SELECT seq, reading_id FROM site_outbox ORDER BY seq LIMIT ?1) "
    "SELECT b.reading_id, max(b.seq), d.rowid IS NOT NULL, d.EMPLOYEE_ID, d.NAME, d.CONTACT, "
    "d.TEMP, d.STATUS, d.TIME, d.DATE, d.COLOR, d.TAKEN_AT "
    "FROM batch b LEFT JOIN device_data d ON d.READING_ID = b.reading_id "
    "GROUP BY b.reading_id ORDER BY min(b.seq)";
constexpr const char* set_aside_statement =
    "INSERT OR REPLACE INTO site_set_aside(reading_id, reason, seq) VALUES (?1, ?2, "
    "(SELECT coalesce(max(seq), 0) + 1 FROM site_set_aside))";
constexpr const char* remove_statement = "DELETE FROM device_data WHERE READING_ID = ?1";
constexpr const char* confirm_statement = "DELETE FROM site_outbox WHERE seq <= ?1";
constexpr const char* count_statement = "SELECT count(*) FROM site_outbox";
constexpr const char* set_aside_count_statement =
    "SELECT count(*), (SELECT reason FROM site_set_aside ORDER BY seq DESC LIMIT 1) FROM site_set_aside";

// The steps after BEGIN; false when one fails, SQLite's message then being
// the connection's.
bool setup_steps(sqlite3* connection)
{
    const bool first_time = !sqlite_succeeds(connection, outbox_probe);
    if (!first_time && sqlite_succeeds(connection, row_id_outbox_probe)
        && !sqlite_succeeds(connection, row_id_outbox_migration)) {
        return false;
    }
    return sqlite_succeeds(connection, create_script)
           && (!first_time || sqlite_succeeds(connection, every_reading))
           && sqlite_succeeds(connection, triggers_and_retry);
}

// Without a site nothing empties the outbox, and retention would keep what
// waits there for good.
constexpr const char* removal_script =
    "BEGIN IMMEDIATE;"
    "DROP TRIGGER IF EXISTS site_outbox_insertion;"
    "DROP TRIGGER IF EXISTS site_outbox_edit;"
    "DROP TRIGGER IF EXISTS site_outbox_naming;"
    "DROP TABLE IF EXISTS site_outbox;"
    "DROP TABLE IF EXISTS site_set_aside;"
    "COMMIT;";

}  // namespace

SqliteConnection open_outbox_database(const std::filesystem::path& database)
{
    return open_sqlite(database, SQLITE_OPEN_READWRITE, busy_wait);
}

void outbox_removal(const std::filesystem::path& database)
{
    const SqliteConnection connection = open_outbox_database(database);
    if (!sqlite_succeeds(connection.get(), removal_script)) {
        throw_store_error(connection.get(), sqlite_file_name(database));
    }
}

void outbox_setup(const std::filesystem::path& database)
{
    const SqliteConnection connection = open_outbox_database(database);
    sqlite3* raw = connection.get();
    // The triggers must survive a power cut once the console relies on
    // them, so this commit waits for the disk.
    sqlite_succeeds(raw, "PRAGMA synchronous=FULL");
    if (!sqlite_succeeds(raw, "BEGIN IMMEDIATE")) {
        throw_store_error(raw, sqlite_file_name(database));
    }
    if (!setup_steps(raw) || !sqlite_succeeds(raw, "COMMIT")) {
        const std::string reason = sqlite3_errmsg(raw);
        sqlite_succeeds(raw, "ROLLBACK");
        throw StoreError(sqlite_file_name(database) + ": outbox: " + reason);
    }
}

Outbox::Outbox(const std::filesystem::path& database)
    : name_(sqlite_file_name(database)), connection_(open_outbox_database(database))
{
    // A confirmation lost to a power cut only sends those readings again,
    // and the site takes them as the same readings: this connection's
    // commits need not wait for the disk, and hold the file for the
    // reader's insertions a shorter while.
    sqlite_succeeds(connection_.get(), "PRAGMA synchronous=NORMAL");
    batch_ = prepare(batch_statement);
    set_aside_ = prepare(set_aside_statement);
    remove_ = prepare(remove_statement);
    confirm_ = prepare(confirm_statement);
    count_ = prepare(count_statement);
    set_aside_count_ = prepare(set_aside_count_statement);
}

Outbox::~Outbox() = default;

Outbox::Statement Outbox::prepare(const char* sql) const
{
    return prepare_sqlite(connection_.get(), sql, name_);
}

void Outbox::fail() const
{
    throw_store_error(connection_.get(), name_);
}

void Outbox::step_to_end(sqlite3_stmt* statement) const
{
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        fail();
    }
}

Outbox::Batch Outbox::next_batch(int limit)
{
    sqlite3_stmt* statement = batch_.get();
    sqlite3_bind_int(statement, 1, limit);
    Batch batch;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        batch.last_seq = std::max<std::int64_t>(batch.last_seq, sqlite3_column_int64(statement, 1));
        // A reading that is gone has nothing to send; confirming the batch
        // clears it too.
        if (sqlite3_column_int(statement, 2) == 0) {
            continue;
        }
        batch.rows.push_back(
            {column_text(statement, 0),
             {column_text(statement, 3), column_text(statement, 4), column_text(statement, 5),
              column_text(statement, 6), column_text(statement, 7), column_text(statement, 8),
              column_text(statement, 9), column_text(statement, 10)},
             column_text(statement, 11)});
    }
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        fail();
    }
    return batch;
}

void Outbox::set_aside(const std::string& reading_id, const std::string& reason)
{
    bind_text(set_aside_.get(), 1, reading_id);
    bind_text(set_aside_.get(), 2, reason);
    step_to_end(set_aside_.get());
}

void Outbox::remove_reading(const std::string& reading_id)
{
    bind_text(remove_.get(), 1, reading_id);
    step_to_end(remove_.get());
}

void Outbox::confirm(std::int64_t last_seq)
{
    sqlite3_bind_int64(confirm_.get(), 1, last_seq);
    step_to_end(confirm_.get());
}

long Outbox::waiting()
{
    sqlite3_stmt* statement = count_.get();
    if (sqlite3_step(statement) != SQLITE_ROW) {
        sqlite3_reset(statement);
        fail();
    }
    const long count = static_cast<long>(sqlite3_column_int64(statement, 0));
    sqlite3_reset(statement);
    return count;
}

Outbox::SetAside Outbox::set_aside_readings()
{
    sqlite3_stmt* statement = set_aside_count_.get();
    if (sqlite3_step(statement) != SQLITE_ROW) {
        sqlite3_reset(statement);
        fail();
    }
    SetAside result{static_cast<long>(sqlite3_column_int64(statement, 0)), column_text(statement, 1)};
    sqlite3_reset(statement);
    return result;
}
