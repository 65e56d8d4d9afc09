/*
 * Queues audit trail rows for the site. Setup creates the queue table and a trigger that adds the
 * identity of each new trail row, so writers of the trail need not know of the queue. AuditOutbox
 * reads batches in seq order without removing them; rows leave only when confirm() is given the
 * batch's last_seq, and come again until then. The last two functions build the matching SQL and
 * values for the site's insertion.
 */
#include "site/audit_outbox.h"

#include <sqlite3.h>

#include "readings/audit_trail.h"
#include "readings/store.h"
#include "site/outbox.h"

namespace {

// LIMIT 0 returns no row: the statement succeeds when the table exists and fails when it does not.
constexpr const char* outbox_probe = "SELECT 1 FROM site_audit_outbox LIMIT 0";
// Rows already in the trail are queued once, when the table is made. AUTOINCREMENT never reuses a
// seq: after 1 to 5 are confirmed and deleted, the next row gets 6, so repeating confirm(5) cannot
// delete it.
constexpr const char* create_script =
    "CREATE TABLE site_audit_outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, audit_id TEXT NOT NULL);"
    "INSERT INTO site_audit_outbox(audit_id) SELECT audit_id FROM audit_trail ORDER BY seq;";
constexpr const char* trigger_script =
    "CREATE TRIGGER IF NOT EXISTS site_audit_outbox_insertion AFTER INSERT ON audit_trail "
    "BEGIN INSERT INTO site_audit_outbox(audit_id) VALUES (new.audit_id); END;";
// A row gone from the trail (removed by hand) has nothing to send; confirming clears it.
constexpr const char* batch_statement =
    "SELECT o.seq, a.audit_id, a.at, a.action, a.detail FROM site_audit_outbox o "
    "LEFT JOIN audit_trail a ON a.audit_id = o.audit_id ORDER BY o.seq LIMIT ?1";
constexpr const char* confirm_statement = "DELETE FROM site_audit_outbox WHERE seq <= ?1";

[[noreturn]] void fail(sqlite3* connection)
{
    throw_store_error(connection, "audit outbox");
}

SqliteStatement prepare(sqlite3* connection, const char* sql)
{
    return prepare_sqlite(connection, sql, "audit outbox");
}

}  // namespace

void audit_outbox_setup(const std::filesystem::path& database)
{
    // The trail must exist first, as both the copy and the trigger name it.
    audit_table_creation(database);
    const SqliteConnection connection = open_outbox_database(database);
    sqlite3* raw = connection.get();
    // The trigger must survive a power cut once rows rely on it.
    sqlite_succeeds(raw, "PRAGMA synchronous=FULL");
    // One write transaction covers the probe, the copy and the trigger, so no trail row can slip
    // in between the copy and the trigger and miss the queue.
    if (!sqlite_succeeds(raw, "BEGIN IMMEDIATE")) {
        fail(raw);
    }
    const bool outbox_there = sqlite_succeeds(raw, outbox_probe) || sqlite_succeeds(raw, create_script);
    if (!outbox_there || !sqlite_succeeds(raw, trigger_script) || !sqlite_succeeds(raw, "COMMIT")) {
        // Taken before the ROLLBACK, which would replace the connection's message.
        const std::string reason = sqlite3_errmsg(raw);
        sqlite_succeeds(raw, "ROLLBACK");
        throw StoreError(sqlite_file_name(database) + ": audit outbox: " + reason);
    }
}

AuditOutbox::AuditOutbox(const std::filesystem::path& database) : connection_(open_outbox_database(database))
{
    // As the readings' outbox: a confirmation lost only sends rows again.
    sqlite_succeeds(connection_.get(), "PRAGMA synchronous=NORMAL");
    batch_ = prepare(connection_.get(), batch_statement);
    confirm_ = prepare(connection_.get(), confirm_statement);
}

AuditOutbox::Batch AuditOutbox::next_batch(int limit)
{
    sqlite3_stmt* statement = batch_.get();
    sqlite3_bind_int(statement, 1, limit);
    Batch batch;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        // Advances for rows missing from the trail too. If 4, 5 and 6 are read and 5 has no trail
        // row, the batch has two rows and last_seq 6; a batch may even have a last_seq and no
        // rows.
        batch.last_seq = sqlite3_column_int64(statement, 0);
        if (sqlite3_column_type(statement, 1) != SQLITE_NULL) {
            batch.rows.push_back({column_text(statement, 1), column_text(statement, 2),
                                  column_text(statement, 3), column_text(statement, 4)});
        }
    }
    // Ends the read before any throw, so the statement holds no lock on the database between
    // batches.
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        fail(connection_.get());
    }
    return batch;
}

void AuditOutbox::confirm(std::int64_t last_seq)
{
    sqlite3_stmt* statement = confirm_.get();
    sqlite3_bind_int64(statement, 1, last_seq);
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        fail(connection_.get());
    }
}

// Needs at least one row, as VALUES with nothing after it is no valid SQL. Rows sent again after a
// lost confirmation are skipped by their audit_id.
std::string audit_insert_statement(std::size_t rows)
{
    std::string sql = "INSERT INTO audit(audit_id, console, at, action, detail) VALUES ";
    for (std::size_t row = 0; row < rows; ++row) {
        // Five parameters a row, numbered from 1: row 0 takes $1 to $5, row 1 takes $6 to $10.
        const std::size_t first = row * 5 + 1;
        sql += (row == 0 ? "(" : ",(");
        for (std::size_t column = 0; column < 5; ++column) {
            sql += (column == 0 ? "$" : ",$") + std::to_string(first + column);
        }
        sql += ")";
    }
    // No RETURNING: a console may not read the rows back.
    return sql + " ON CONFLICT (audit_id) DO NOTHING";
}

// The order within a row must match the column list of audit_insert_statement, called with the
// same number of rows; console is repeated for each.
std::vector<std::string> audit_values(const std::string& console, const std::vector<AuditRow>& rows)
{
    std::vector<std::string> values;
    values.reserve(rows.size() * 5);
    for (const AuditRow& row : rows) {
        values.insert(values.end(), {row.audit_id, console, row.at, row.action, row.detail});
    }
    return values;
}
