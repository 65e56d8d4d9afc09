/*
 * Keeps one case row per HIGH in the readings database and moves it on as further readings are
 * stored. A stored reading enters through keep_case_of_reading, which first looks for a case the
 * reading can retest and only then, for a HIGH, opens a new one. That path works on the caller's
 * connection and starts no transaction itself, so its changes stand or fall with the caller's. The
 * functions handed a database path open their own connection, and case_table_creation has to have
 * run before the others.
 */
#include "cases/case_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "cases/case_audit.h"
#include "readings/audit_trail.h"
#include "readings/reading_identity.h"
#include "readings/reading_status.h"
#include "readings/sqlite_handles.h"

namespace {

// At start-up, as long as the store's own set-up waits.
constexpr std::chrono::milliseconds setup_wait{5000};
// The window's reads are the GUI thread's: the reader holds the file for
// milliseconds, so a longer hold is another program's, and waiting on it
// would freeze the window.
constexpr std::chrono::milliseconds read_wait{250};

constexpr const char* cases_file = "cases";

// Each statement tolerates a second run, so start-up can repeat them. The table's last CHECK
// compares two truth values: a closed row without an outcome and an unclosed row with one are both
// refused, so state and outcome have to change in one UPDATE.
constexpr const char* create_statements =
    "CREATE TABLE IF NOT EXISTS cases("
    "case_id TEXT PRIMARY KEY NOT NULL, "
    "opened_at TEXT NOT NULL, "
    "due_by TEXT NOT NULL, "
    "retest_from TEXT NOT NULL, "
    "retest_armed INTEGER NOT NULL DEFAULT 0 CHECK (retest_armed IN (0, 1)), "
    "retest_reading_id TEXT, "
    "retest_at TEXT, "
    "clinical_temperature REAL, "
    "state TEXT NOT NULL CHECK (state IN ('open', 'confirmed', 'closed')), "
    "outcome TEXT CHECK (outcome IN ('cleared_by_retest', 'cleared_by_clinical', 'sent_home', 'referred', "
    "'left_before_retest', 'admitted_by_supervisor')), "
    "closed_at TEXT, "
    "reason TEXT, "
    "comment TEXT, "
    "CHECK ((state = 'closed') = (outcome IS NOT NULL)));"
    "CREATE INDEX IF NOT EXISTS cases_not_closed ON cases(state) WHERE state <> 'closed';"
    // Whoever deletes a HIGH (retention does) takes its case with it.
    "CREATE TRIGGER IF NOT EXISTS cases_go_with_their_high AFTER DELETE ON device_data "
    "WHEN OLD.READING_ID IS NOT NULL BEGIN DELETE FROM cases WHERE case_id = OLD.READING_ID; END;";

// The HIGH's row is joined, never copied: an edit of its person shows.
constexpr const char* case_columns =
    "SELECT c.case_id, c.opened_at, c.due_by, c.retest_from, c.retest_armed, c.retest_reading_id, c.retest_at, "
    "c.clinical_temperature, c.state, c.outcome, c.closed_at, c.reason, c.comment, "
    "d.EMPLOYEE_ID, d.NAME, d.CONTACT, d.TEMP, d.STATUS, d.TIME, d.DATE, d.COLOR "
    "FROM cases c LEFT JOIN device_data d ON d.READING_ID = c.case_id ";
// Oldest first by the moment itself, whatever offset each was taken in.
constexpr const char* not_closed_condition = "WHERE c.state <> 'closed' ORDER BY julianday(c.opened_at), c.rowid";
constexpr const char* one_case_condition = "WHERE c.case_id = ?1";

// A retest is taken only by a case not yet retested.
constexpr const char* case_of_person =
    "SELECT c.case_id FROM cases c JOIN device_data d ON d.READING_ID = c.case_id "
    "WHERE c.state = 'open' AND d.EMPLOYEE_ID = ?1 ORDER BY julianday(c.opened_at), c.rowid LIMIT 1";
// The LEFT JOIN keeps an armed case in play even when no row of its HIGH is found; the search by
// person needs that row and joins strictly.
constexpr const char* armed_case =
    "SELECT c.case_id, d.EMPLOYEE_ID FROM cases c LEFT JOIN device_data d ON d.READING_ID = c.case_id "
    "WHERE c.state = 'open' AND c.retest_armed = 1 ORDER BY julianday(c.opened_at), c.rowid LIMIT 1";
// Disarms in the same statement, so one "Retest now" serves one reading. ?5 and ?6 stay NULL when
// the retest leaves the case unclosed.
constexpr const char* retest_update =
    "UPDATE cases SET retest_reading_id = ?2, retest_at = ?3, retest_armed = 0, state = ?4, outcome = ?5, "
    "closed_at = ?6 WHERE case_id = ?1";
// A reading id that already has a case leaves that case untouched, whatever its state, instead of
// failing the caller's transaction.
constexpr const char* case_opening =
    "INSERT INTO cases(case_id, opened_at, due_by, retest_from, state) VALUES (?1, ?2, ?3, ?4, 'open') "
    "ON CONFLICT(case_id) DO NOTHING";

// The numbers follow the order of case_columns, with the HIGH's own columns from 13 on in the
// order of ReadingRecord's members; change them together.
StoredCase case_of_row(sqlite3_stmt* row)
{
    StoredCase kept;
    kept.case_id = column_text(row, 0);
    kept.opened_at = column_text(row, 1);
    kept.due_by = column_text(row, 2);
    kept.retest_from = column_text(row, 3);
    kept.retest_armed = sqlite3_column_int(row, 4) != 0;
    kept.retest_reading_id = column_text(row, 5);
    kept.retest_at = column_text(row, 6);
    // SQLite hands out NULL as 0.0, so without this test a case never measured would show a figure
    // of 0.
    if (sqlite3_column_type(row, 7) != SQLITE_NULL) {
        // A stored 38.4 becomes 384; rounding absorbs a binary product slightly under the whole
        // number, which a plain cast would cut to one less.
        kept.clinical_tenths = static_cast<int>(std::lround(sqlite3_column_double(row, 7) * 10));
    }
    kept.stage = stage_of_code(column_text(row, 8)).value_or(CaseStage::open);
    kept.outcome = outcome_of_code(column_text(row, 9));
    kept.closed_at = column_text(row, 10);
    kept.reason = column_text(row, 11);
    kept.comment = column_text(row, 12);
    kept.high = {column_text(row, 13), column_text(row, 14), column_text(row, 15), column_text(row, 16),
                 column_text(row, 17), column_text(row, 18), column_text(row, 19), column_text(row, 20)};
    return kept;
}

// condition is pasted into the SQL, so it has to be one of the constants above; anything variable
// goes through values.
std::vector<StoredCase> cases_where(const std::filesystem::path& database, const std::string& condition,
                                    const std::vector<std::string>& values)
{
    const SqliteConnection connection = open_sqlite(database, SQLITE_OPEN_READWRITE, read_wait);
    const SqliteStatement query =
        prepare_sqlite(connection.get(), std::string(case_columns) + condition, cases_file, values);
    std::vector<StoredCase> found;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(query.get())) == SQLITE_ROW) {
        found.push_back(case_of_row(query.get()));
    }
    // The loop also ends on an error, and without this test a list cut short would pass for the
    // whole.
    if (result != SQLITE_DONE) {
        throw_store_error(connection.get(), cases_file);
    }
    return found;
}

// The first column of the first row, with the second; nothing without a row.
std::optional<std::pair<std::string, std::string>> first_row(sqlite3* connection, const char* sql,
                                                             const std::vector<std::string>& values)
{
    const SqliteStatement query = prepare_sqlite(connection, sql, cases_file, values);
    const int result = sqlite3_step(query.get());
    if (result == SQLITE_DONE) {
        return std::nullopt;
    }
    if (result != SQLITE_ROW) {
        throw_store_error(connection, cases_file);
    }
    // case_of_person selects one column and armed_case two, hence the count before the second is
    // read.
    return std::pair{column_text(query.get(), 0), sqlite3_column_count(query.get()) > 1
                                                      ? column_text(query.get(), 1)
                                                      : std::string()};
}

// values[i] fills parameter ?i+1. An empty optional is left unbound, which SQLite takes as NULL;
// that is how a case stays without outcome and closed_at.
void run_update(sqlite3* connection, const char* sql, const std::vector<std::optional<std::string>>& values)
{
    const SqliteStatement update = prepare_sqlite(connection, sql, cases_file);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i]) {
            bind_text(update.get(), static_cast<int>(i + 1), *values[i]);
        }
    }
    if (sqlite3_step(update.get()) != SQLITE_DONE) {
        throw_store_error(connection, cases_file);
    }
}

// Empty and placeholder ids both count as nobody; otherwise two unnamed readings would pass for
// the same person.
bool names_somebody(const std::string& employee_id, const CaseKeepingContext& context)
{
    return !employee_id.empty()
           && std::find(context.placeholder_ids.begin(), context.placeholder_ids.end(), employee_id)
                  == context.placeholder_ids.end();
}

// The case whose retest the reading is, if any.
std::optional<std::string> retested_case(sqlite3* connection, const IdentifiedReading& reading,
                                         const CaseKeepingContext& context)
{
    const std::string& person = reading.record.employee_id;
    const bool named = names_somebody(person, context);
    if (named) {
        // The person's own open case wins even while another person's is armed; that one then
        // stays armed for a later reading.
        if (const auto of_person = first_row(connection, case_of_person, {person})) {
            return of_person->first;
        }
    }
    const auto armed = first_row(connection, armed_case, {});
    if (!armed) {
        return std::nullopt;
    }
    const std::string& high_person = armed->second;
    // Only two real and different names rule the armed case out: armed for E1, a reading of E2 is
    // no retest, but an unnamed reading is. After a refusal nothing is written here, so the case
    // stays armed.
    if (named && names_somebody(high_person, context) && high_person != person) {
        return std::nullopt;
    }
    return armed->first;
}

void record_retest(sqlite3* connection, const std::string& case_id, const IdentifiedReading& retest,
                   const CaseKeepingContext& context)
{
    const bool high = retest.record.color == status_colour(ReadingStatus::high);
    const CaseStep step = after_retest(high);
    std::optional<std::string> outcome;
    std::optional<std::string> closed_at;
    if (step.outcome) {
        outcome = std::string(outcome_code(*step.outcome));
        // The case closes at the moment the retest was taken, not at the moment it is stored.
        closed_at = retest.taken_at;
    }
    run_update(connection, retest_update,
               {case_id, retest.reading_id, retest.taken_at, std::string(stage_code(step.stage)), outcome, closed_at});
    if (step.outcome) {
        // Written on the same connection as the update, so the closing and its audit entry share
        // the caller's transaction. A case merely confirmed gets no entry here.
        audit_case_closed(connection, context.console, case_id, *step.outcome);
    }
}

void open_case(sqlite3* connection, const IdentifiedReading& high, const CaseSettings& settings)
{
    std::string opened_at = high.taken_at;
    std::optional<CaseDeadlines> deadlines = case_deadlines(opened_at, settings);
    // A moment of another form (a file edited by hand) never keeps a HIGH
    // from its case, nor from the store: the case counts from now.
    if (!deadlines) {
        // opened_at is replaced along with the deadlines, so all three moments in the row count
        // from the same start.
        opened_at = taken_at_now();
        deadlines = case_deadlines(opened_at, settings);
    }
    // due_by goes before retest_from, as the INSERT names them. With the default settings, a HIGH
    // at 14:03:07 is due by 14:33:07 and its retest starts at 14:14:00, which is 14:13:07 rounded
    // up.
    run_update(connection, case_opening, {high.reading_id, opened_at, deadlines->due_by, deadlines->retest_from});
}

}  // namespace

void case_table_creation(const std::filesystem::path& database)
{
    audit_table_creation(database);
    const SqliteConnection connection = open_sqlite(database, SQLITE_OPEN_READWRITE, setup_wait);
    // Takes the write lock at once and lets table, index and trigger appear together. The trigger
    // sits on device_data, so that table has to exist already.
    execute_sqlite(connection.get(), "BEGIN IMMEDIATE", sqlite_file_name(database));
    execute_sqlite(connection.get(), create_statements, sqlite_file_name(database));
    execute_sqlite(connection.get(), "COMMIT", sqlite_file_name(database));
}

std::vector<StoredCase> cases_not_closed(const std::filesystem::path& database)
{
    return cases_where(database, not_closed_condition, {});
}

std::optional<StoredCase> stored_case(const std::filesystem::path& database, const std::string& case_id)
{
    std::vector<StoredCase> found = cases_where(database, one_case_condition, {case_id});
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

bool keep_case_of_reading(sqlite3* connection, const IdentifiedReading& reading, const CaseKeepingContext& context)
{
    // Has to come before the search for a retest: record_retest only asks whether the colour is
    // HIGH, and would count a LOW as a retest that was not.
    if (reading.record.color == status_colour(ReadingStatus::low)) {
        return false;
    }
    // A HIGH that serves as a retest opens no case of its own. The retested case is then no longer
    // 'open', so it takes no second retest.
    if (const std::optional<std::string> retested = retested_case(connection, reading, context)) {
        record_retest(connection, *retested, reading, context);
        return true;
    }
    if (reading.record.color != status_colour(ReadingStatus::high)) {
        return false;
    }
    open_case(connection, reading, context.settings);
    // Zero when the insert met an existing case. Another INSERT, UPDATE or DELETE on this
    // connection in between would overwrite the count.
    return sqlite3_changes(connection) > 0;
}
