#include "site/outbox.h"

#include <sqlite3.h>

namespace {

// Long enough for the reader's insertion or an edit to finish.
constexpr int busy_wait_ms = 5000;

constexpr const char* setup_script =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS site_outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
    "local_id INTEGER NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS site_outbox_insertion AFTER INSERT ON device_data "
    "BEGIN INSERT INTO site_outbox(local_id) VALUES (new.rowid); END;"
    "CREATE TRIGGER IF NOT EXISTS site_outbox_edit AFTER UPDATE ON device_data "
    "BEGIN INSERT INTO site_outbox(local_id) VALUES (new.rowid); END;"
    "CREATE TABLE IF NOT EXISTS site_identity(store_id TEXT NOT NULL);"
    "INSERT INTO site_outbox(local_id) SELECT rowid FROM device_data "
    "WHERE NOT EXISTS (SELECT 1 FROM site_identity) ORDER BY rowid;"
    "INSERT INTO site_identity(store_id) SELECT lower(hex(randomblob(16))) "
    "WHERE NOT EXISTS (SELECT 1 FROM site_identity);"
    "COMMIT;";
constexpr const char* identity_statement = "SELECT store_id FROM site_identity";
constexpr const char* batch_statement =
    "WITH batch AS (SELECT seq, local_id FROM site_outbox ORDER BY seq LIMIT ?1) "
    "SELECT b.local_id, max(b.seq), d.rowid IS NOT NULL, d.EMPLOYEE_ID, d.NAME, d.CONTACT, "
    "d.TEMP, d.STATUS, d.TIME, d.DATE, d.COLOR "
    "FROM batch b LEFT JOIN device_data d ON d.rowid = b.local_id "
    "GROUP BY b.local_id ORDER BY min(b.seq)";
constexpr const char* confirm_statement = "DELETE FROM site_outbox WHERE seq <= ?1";
constexpr const char* count_statement = "SELECT count(*) FROM site_outbox";

[[noreturn]] void fail(sqlite3* connection)
{
    throw OutboxError(std::string("outbox: ") + sqlite3_errmsg(connection));
}

sqlite3* open_database(const std::filesystem::path& database)
{
    sqlite3* connection = nullptr;
    const int result = sqlite3_open_v2(database.string().c_str(), &connection,
                                       SQLITE_OPEN_READWRITE, nullptr);
    if (result != SQLITE_OK) {
        const std::string reason = sqlite3_errmsg(connection);
        sqlite3_close(connection);
        throw OutboxError(database.string() + ": " + reason);
    }
    sqlite3_busy_timeout(connection, busy_wait_ms);
    return connection;
}

}  // namespace

std::string outbox_setup(const std::filesystem::path& database)
{
    const SqliteConnection connection(open_database(database));
    // The identity and the triggers must survive a power cut once the
    // console relies on them, so this commit waits for the disk.
    sqlite3_exec(connection.get(), "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (sqlite3_exec(connection.get(), setup_script, nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string reason = sqlite3_errmsg(connection.get());
        sqlite3_exec(connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw OutboxError(database.string() + ": " + reason);
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(connection.get(), identity_statement, -1, &raw, nullptr) != SQLITE_OK) {
        fail(connection.get());
    }
    const SqliteStatement statement(raw);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        fail(connection.get());
    }
    return column_text(statement.get(), 0);
}

Outbox::Outbox(const std::filesystem::path& database) : connection_(open_database(database))
{
    // A confirmation lost to a power cut only sends those rows again, and the
    // site takes them as the same rows: this connection's commits need not
    // wait for the disk, and hold the file for the reader's insertions a
    // shorter while.
    sqlite3_exec(connection_.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    batch_ = prepare(batch_statement);
    confirm_ = prepare(confirm_statement);
    count_ = prepare(count_statement);
}

Outbox::~Outbox() = default;

Outbox::Statement Outbox::prepare(const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(connection_.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
        fail(connection_.get());
    }
    return Statement(raw);
}

void Outbox::step_to_end(sqlite3_stmt* statement)
{
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        fail(connection_.get());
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
        // A row id whose row is gone has nothing to send; confirming the
        // batch clears it too.
        if (sqlite3_column_int(statement, 2) == 0) {
            continue;
        }
        batch.rows.push_back(
            {sqlite3_column_int64(statement, 0),
             {column_text(statement, 3), column_text(statement, 4), column_text(statement, 5),
              column_text(statement, 6), column_text(statement, 7), column_text(statement, 8),
              column_text(statement, 9), column_text(statement, 10)}});
    }
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        fail(connection_.get());
    }
    return batch;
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
        fail(connection_.get());
    }
    const long count = static_cast<long>(sqlite3_column_int64(statement, 0));
    sqlite3_reset(statement);
    return count;
}
