/*
 * Keeps a queue of case identities in the store's own SQLite file and builds the PostgreSQL
 * statements that carry those cases to the site. Triggers append an identity on each relevant
 * change; next_batch joins the oldest entries to the cases as they stand now, and confirm deletes
 * entries up to the sequence number that batch reported. case_outbox_setup must have made the
 * tables before a CaseOutbox is constructed. The insert and update texts and the functions listing
 * their values depend on one shared order of parameters, so a column added to one must be added to
 * the other.
 */
#include "site/case_outbox.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "site/outbox.h"

namespace {

// AUTOINCREMENT never hands out a number twice, even after the outbox has been emptied, so a
// confirmation cannot hit an entry added later. case_id is not unique here: a case has one entry
// per change.
constexpr const char* tables_script =
    "CREATE TABLE IF NOT EXISTS site_case_outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, case_id TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS site_case_set_aside(case_id TEXT PRIMARY KEY, reason TEXT NOT NULL, "
    "seq INTEGER NOT NULL);";
constexpr const char* cases_probe = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'cases'";
// The opening trigger stands for both, as they are made and dropped in the same transaction.
constexpr const char* trigger_probe =
    "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = 'site_case_outbox_opening'";
// The order of opening becomes the order of seq, so older cases leave first.
constexpr const char* every_case = "INSERT INTO site_case_outbox(case_id) SELECT case_id FROM cases ORDER BY opened_at";
// Only what the site keeps: a retest armed at the gate is the gate's alone.
constexpr const char* triggers_script =
    "DROP TRIGGER IF EXISTS site_case_outbox_opening;"
    "DROP TRIGGER IF EXISTS site_case_outbox_change;"
    "CREATE TRIGGER site_case_outbox_opening AFTER INSERT ON cases "
    "BEGIN INSERT INTO site_case_outbox(case_id) VALUES (new.case_id); END;"
    "CREATE TRIGGER site_case_outbox_change AFTER UPDATE OF retest_reading_id, retest_at, "
    "clinical_temperature, state, outcome, closed_at, reason, comment ON cases "
    "BEGIN INSERT INTO site_case_outbox(case_id) VALUES (new.case_id); END;";
// Copy before delete. The cases rejoin behind the entries already waiting, in the order they were
// set aside.
constexpr const char* retry_script =
    "INSERT INTO site_case_outbox(case_id) SELECT case_id FROM site_case_set_aside ORDER BY seq;"
    "DELETE FROM site_case_set_aside;";
constexpr const char* removal_script =
    "BEGIN IMMEDIATE;"
    "DROP TRIGGER IF EXISTS site_case_outbox_opening;"
    "DROP TRIGGER IF EXISTS site_case_outbox_change;"
    "DROP TABLE IF EXISTS site_case_outbox;"
    "DROP TABLE IF EXISTS site_case_set_aside;"
    "COMMIT;";

// One statement, so one snapshot: no batch while the readings' outbox holds
// anything, a HIGH that entered it a moment ago included.
constexpr const char* batch_statement =
    "WITH batch AS (SELECT seq, case_id FROM site_case_outbox "
    "WHERE NOT EXISTS (SELECT 1 FROM site_outbox) ORDER BY seq LIMIT ?1) "
    "SELECT b.case_id, max(b.seq), c.case_id IS NOT NULL, c.opened_at, c.due_by, c.retest_reading_id, "
    "c.retest_at, c.clinical_temperature, c.state, c.outcome, c.closed_at, c.reason, c.comment "
    "FROM batch b LEFT JOIN cases c ON c.case_id = b.case_id GROUP BY b.case_id ORDER BY min(b.seq)";
// A case set aside again replaces its row and moves to the end: with numbers 1, 2 and 3 taken, the
// case at 1 gets 4.
constexpr const char* set_aside_statement =
    "INSERT OR REPLACE INTO site_case_set_aside(case_id, reason, seq) VALUES (?1, ?2, "
    "(SELECT coalesce(max(seq), 0) + 1 FROM site_case_set_aside))";
// A batch takes the lowest numbers, so all entries up to its last_seq belonged to it. If a case
// has entries 4 and 9 and the batch ends at 7, entry 4 goes, 9 stays and the case is sent once
// more with its newer state.
constexpr const char* confirm_statement = "DELETE FROM site_case_outbox WHERE seq <= ?1";

constexpr const char* file_role = "case outbox";

// False stands for a failed statement as well as for no row. The statement is finalized before
// returning, so no read stays open on the connection.
bool has_row(sqlite3* connection, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

// The steps after BEGIN; false when one fails, SQLite's message then being
// the connection's.
bool setup_steps(sqlite3* connection)
{
    if (!sqlite_succeeds(connection, tables_script)) {
        return false;
    }
    // SQLite cannot put a trigger on a missing table. A later setup that finds the table also
    // finds the triggers new, and so takes in the cases stored by then.
    if (has_row(connection, cases_probe)) {
        // Asked before triggers_script runs, which would make the answer always yes. The script
        // drops and creates the triggers at each setup, so a changed definition takes effect,
        // while the full fill happens just when they were absent.
        const bool triggers_new = !has_row(connection, trigger_probe);
        if ((triggers_new && !sqlite_succeeds(connection, every_case))
            || !sqlite_succeeds(connection, triggers_script)) {
            return false;
        }
    }
    // A case may now be in the outbox twice, from the fill above and from here; next_batch groups
    // by identity and returns it once.
    return sqlite_succeeds(connection, retry_script);
}

std::string temperature_text(sqlite3_stmt* statement, int column)
{
    // Read as a double, NULL would give 0.0 and reach the site as a measured temperature.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", sqlite3_column_double(statement, column));
    return text;
}

// Tied to the column list in case_insert_statement and to the order in case_values; the batch size
// in case_forwarding.cpp counts on it too.
constexpr std::size_t insert_columns = 13;

// The columns a case may leave empty take NULL for an empty text.
constexpr const char* insert_placeholders[insert_columns] = {
    "$%::uuid",          "$%",
    "$%::timestamptz",   "$%::timestamptz",
    "NULLIF($%,'')::uuid", "NULLIF($%,'')::timestamptz",
    "NULLIF($%,'')::numeric", "$%",
    "NULLIF($%,'')",     "NULLIF($%,'')::timestamptz",
    "NULLIF($%,'')",     "NULLIF($%,'')",
    "NULLIF($%,'')"};

// Puts the number in place of the pattern's one percent sign: "$%::uuid" with 14 gives
// "$14::uuid".
std::string placeholder(const char* pattern, std::size_t number)
{
    std::string text = pattern;
    return text.replace(text.find('%'), 1, std::to_string(number));
}

// Empty until the case is closed, which the statements turn into NULL.
std::string closed_by(const std::string& console, const CaseRow& row)
{
    return row.state == "closed" ? console : std::string();
}

}  // namespace

void case_outbox_setup(const std::filesystem::path& database)
{
    const SqliteConnection connection = open_outbox_database(database);
    sqlite3* raw = connection.get();
    // The triggers must survive a power cut once cases rely on them.
    sqlite_succeeds(raw, "PRAGMA synchronous=FULL");
    // IMMEDIATE takes the write lock at once, so no other writer can come between the probes and
    // the changes that rest on them.
    if (!sqlite_succeeds(raw, "BEGIN IMMEDIATE")) {
        throw_store_error(raw, sqlite_file_name(database));
    }
    if (!setup_steps(raw) || !sqlite_succeeds(raw, "COMMIT")) {
        // Copied first, since the ROLLBACK replaces the connection's message. A COMMIT that fails
        // because the database is busy leaves the transaction open, so it needs the ROLLBACK too.
        const std::string reason = sqlite3_errmsg(raw);
        sqlite_succeeds(raw, "ROLLBACK");
        throw StoreError(sqlite_file_name(database) + ": case outbox: " + reason);
    }
}

void case_outbox_removal(const std::filesystem::path& database)
{
    const SqliteConnection connection = open_outbox_database(database);
    if (!sqlite_succeeds(connection.get(), removal_script)) {
        const std::string reason = sqlite3_errmsg(connection.get());
        sqlite_succeeds(connection.get(), "ROLLBACK");
        throw StoreError(sqlite_file_name(database) + ": case outbox: " + reason);
    }
}

CaseOutbox::CaseOutbox(const std::filesystem::path& database) : connection_(open_outbox_database(database))
{
    // As the readings' outbox: a confirmation lost only sends cases again.
    sqlite_succeeds(connection_.get(), "PRAGMA synchronous=NORMAL");
    // SQLite prepares a statement only against tables that exist, here those of tables_script.
    set_aside_ = prepare_sqlite(connection_.get(), set_aside_statement, file_role);
    confirm_ = prepare_sqlite(connection_.get(), confirm_statement, file_role);
}

CaseOutbox::Batch CaseOutbox::next_batch(int limit)
{
    // A store without its cases table has no case to send; one made later
    // is read from then on.
    if (!batch_) {
        if (!has_row(connection_.get(), cases_probe)) {
            return {};
        }
        // Prepared late because it names cases; the readings' site_outbox must exist by now as
        // well. Once prepared it is kept for later calls.
        batch_ = prepare_sqlite(connection_.get(), batch_statement, file_role);
    }
    sqlite3_stmt* statement = batch_.get();
    sqlite3_bind_int(statement, 1, limit);
    Batch batch;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        // Rows come by each case's first entry, so the last row need not hold the highest number:
        // with A at 1 and 5 and B at 3, A comes first with 5, then B with 3, and last_seq must
        // stay 5.
        batch.last_seq = std::max<std::int64_t>(batch.last_seq, sqlite3_column_int64(statement, 1));
        // A case gone with its HIGH has nothing to send; confirming clears it.
        if (sqlite3_column_int(statement, 2) == 0) {
            continue;
        }
        // In the order of CaseRow's fields; columns 1 and 2, the number and the presence flag, are
        // not part of it.
        batch.rows.push_back({column_text(statement, 0), column_text(statement, 3), column_text(statement, 4),
                              column_text(statement, 5), column_text(statement, 6),
                              temperature_text(statement, 7), column_text(statement, 8),
                              column_text(statement, 9), column_text(statement, 10),
                              column_text(statement, 11), column_text(statement, 12)});
    }
    // Ends the read, which would otherwise stay open while the batch travels to the site, and
    // frees the statement for the next binding.
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        throw_store_error(connection_.get(), file_role);
    }
    return batch;
}

// Runs a statement that returns no rows. The reset comes before the check, so the statement can be
// bound again after a failure too.
void CaseOutbox::step_to_end(sqlite3_stmt* statement) const
{
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) {
        throw_store_error(connection_.get(), file_role);
    }
}

// Leaves the outbox entry where it is; the batch's confirm removes it.
void CaseOutbox::set_aside(const std::string& case_id, const std::string& reason)
{
    bind_text(set_aside_.get(), 1, case_id);
    bind_text(set_aside_.get(), 2, reason);
    step_to_end(set_aside_.get());
}

void CaseOutbox::confirm(std::int64_t last_seq)
{
    sqlite3_bind_int64(confirm_.get(), 1, last_seq);
    step_to_end(confirm_.get());
}

// Sets each state column anew, so a text now empty clears what the site held. opened_at and due_by
// are left as inserted, and the change trigger does not watch them either.
const char* const case_update_statement =
    "UPDATE cases SET retest_reading_id = NULLIF($2,'')::uuid, retest_at = NULLIF($3,'')::timestamptz, "
    "clinical_temperature = NULLIF($4,'')::numeric, state = $5, outcome = NULLIF($6,''), "
    "closed_at = NULLIF($7,'')::timestamptz, closed_by = NULLIF($8,''), reason = NULLIF($9,''), "
    "comment = NULLIF($10,'') WHERE case_id = $1::uuid AND console = $11";

// Numbers run on from row to row: two cases use $1 to $13 and $14 to $26. At least one row is
// needed, as VALUES with nothing after it is not valid SQL.
std::string case_insert_statement(std::size_t rows)
{
    std::string sql =
        "INSERT INTO cases(case_id, console, opened_at, due_by, retest_reading_id, retest_at, "
        "clinical_temperature, state, outcome, closed_at, closed_by, reason, comment) VALUES ";
    std::size_t number = 1;
    for (std::size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ",(";
        for (std::size_t column = 0; column < insert_columns; ++column) {
            sql += (column == 0 ? "" : ",") + placeholder(insert_placeholders[column], number++);
        }
        sql += ")";
    }
    return sql + " ON CONFLICT (case_id) DO NOTHING RETURNING case_id";
}

// One flat list, row after row, matching the running numbers of case_insert_statement.
std::vector<std::string> case_values(const std::string& console, const std::vector<CaseRow>& rows)
{
    std::vector<std::string> values;
    values.reserve(rows.size() * insert_columns);
    for (const CaseRow& row : rows) {
        values.insert(values.end(),
                      {row.case_id, console, row.opened_at, row.due_by, row.retest_reading_id, row.retest_at,
                       row.clinical_temperature, row.state, row.outcome, row.closed_at, closed_by(console, row),
                       row.reason, row.comment});
    }
    return values;
}

// The identity is $1 and the console $11, the two the WHERE clause compares; the state columns lie
// between.
std::vector<std::string> case_update_values(const std::string& console, const CaseRow& row)
{
    return {row.case_id,    row.retest_reading_id, row.retest_at,          row.clinical_temperature,
            row.state,      row.outcome,           row.closed_at,          closed_by(console, row),
            row.reason,     row.comment,           console};
}
