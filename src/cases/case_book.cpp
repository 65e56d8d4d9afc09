/*
 * Keeps the cases in the store's SQLite file. Each change made at the console opens a CaseWrite,
 * runs an UPDATE whose WHERE clause tests the case's state, and reads the number of changed rows
 * to learn whether the case was still eligible. Returning without commit() undoes everything, and
 * listeners hear of a change only after the commit. Readings take another path: stored() works on
 * the store's own connection and committed() tells the change later.
 */
#include "cases/case_book.h"

#include <sqlite3.h>

#include <chrono>

#include "cases/case_audit.h"
#include "readings/reading_identity.h"
#include "readings/sqlite_handles.h"
#include "supervisor/pin_hash.h"

namespace {

// The GUI thread's writes: the reader holds the file for milliseconds.
constexpr std::chrono::milliseconds write_wait{250};

constexpr const char* cases_file = "cases";

// Together with the arm statement, in one transaction, this keeps at most one case armed.
constexpr const char* disarm_others =
    "UPDATE cases SET retest_armed = 0 WHERE retest_armed = 1 AND case_id <> ?1";
// Only the state 'open' can be armed; a confirmed case matches no row.
constexpr const char* arm = "UPDATE cases SET retest_armed = 1 WHERE case_id = ?1 AND state = 'open'";
constexpr const char* disarm = "UPDATE cases SET retest_armed = 0 WHERE case_id = ?1 AND retest_armed = 1";
// An empty comment keeps the one given before.
constexpr const char* thermometer_update =
    "UPDATE cases SET clinical_temperature = ?2, state = ?3, outcome = ?4, closed_at = ?5, "
    "comment = coalesce(nullif(?6, ''), comment), retest_armed = 0 WHERE case_id = ?1 AND state <> 'closed'";
// The test on state makes closing happen once: a second attempt changes no row and leaves the
// first outcome and time as they were.
constexpr const char* closing =
    "UPDATE cases SET state = 'closed', outcome = ?2, closed_at = ?3, reason = ?4, "
    "comment = coalesce(nullif(?5, ''), comment), retest_armed = 0 WHERE case_id = ?1 AND state <> 'closed'";

// One write to the cases, durable once committed, undone if it is not.
class CaseWrite {
public:
    explicit CaseWrite(const std::filesystem::path& database)
        : connection_(open_sqlite(database, SQLITE_OPEN_READWRITE, write_wait))
    {
        // Set before BEGIN, as SQLite does not change this setting inside a transaction.
        execute_sqlite(get(), "PRAGMA synchronous=FULL", cases_file);
        // IMMEDIATE takes the write lock here, so a held file fails before any statement has run
        // rather than halfway through.
        execute_sqlite(get(), "BEGIN IMMEDIATE", cases_file);
    }
    CaseWrite(const CaseWrite&) = delete;
    CaseWrite& operator=(const CaseWrite&) = delete;
    ~CaseWrite()
    {
        // Reached by early returns and exceptions alike, so a caller abandons its changes simply
        // by leaving.
        if (!committed_) {
            sqlite_succeeds(get(), "ROLLBACK");
        }
    }

    sqlite3* get() const { return connection_.get(); }

    // How many rows the statement changed.
    int run(const char* sql, const std::vector<std::optional<std::string>>& values) const
    {
        const SqliteStatement statement = prepare_sqlite(get(), sql, cases_file);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // An unset value stays unbound, which SQLite reads as NULL. SQL parameters count from
            // 1, the vector from 0.
            if (values[i]) {
                bind_text(statement.get(), static_cast<int>(i + 1), *values[i]);
            }
        }
        if (sqlite3_step(statement.get()) != SQLITE_DONE) {
            throw_store_error(get(), cases_file);
        }
        // SQLite counts the rows matched by the WHERE clause, even when the new values equal the
        // old ones; callers take 0 as "not eligible".
        return sqlite3_changes(get());
    }

    void commit()
    {
        execute_sqlite(get(), "COMMIT", cases_file);
        // Set only after COMMIT succeeds, so a COMMIT that throws is still followed by the
        // rollback.
        committed_ = true;
    }

private:
    SqliteConnection connection_;
    bool committed_ = false;
};

// 384 becomes "38.4". The figure must not be negative, or the remainder would carry a sign of its
// own.
std::string tenths_text(int tenths)
{
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

CaseFacts facts_of(const StoredCase& kept)
{
    // A moment of another form counts as long past: the case shows overdue
    // rather than hiding.
    return {kept.stage, kept.retest_armed, case_moment(kept.retest_from).value_or(CaseTime{}),
            case_moment(kept.due_by).value_or(CaseTime{})};
}

}  // namespace

CaseBook::CaseBook(std::filesystem::path database, CaseKeepingContext context, const EditionTexts& texts)
    : database_(std::move(database)), context_(std::move(context)), texts_(texts)
{
}

void CaseBook::on_change(std::function<void()> listener)
{
    listener_ = std::move(listener);
}

std::vector<OpenCase> CaseBook::open_cases(CaseTime now) const
{
    std::vector<OpenCase> rows;
    for (StoredCase& kept : cases_not_closed(database_)) {
        const CaseState state = shown_state(facts_of(kept), now);
        const CaseLine line{kept.high.time, kept.high.temp, kept.high.name, kept.retest_from};
        // The case is moved in last: braces evaluate left to right, so both texts are built from
        // it before it is emptied.
        rows.push_back({state, case_sentence(line, state, texts_), case_state_text(state, kept.retest_from, texts_),
                        std::move(kept)});
    }
    return rows;
}

bool CaseBook::retest_now(const std::string& case_id)
{
    CaseWrite write(database_);
    write.run(disarm_others, {case_id});
    // When the case cannot be armed, returning uncommitted also undoes the disarming above, and
    // the case armed before stays armed.
    if (write.run(arm, {case_id}) == 0) {
        return false;
    }
    write.commit();
    changed();
    return true;
}

bool CaseBook::cancel_retest(const std::string& case_id)
{
    CaseWrite write(database_);
    if (write.run(disarm, {case_id}) == 0) {
        return false;
    }
    write.commit();
    changed();
    return true;
}

std::optional<CaseStep> CaseBook::record_thermometer(const std::string& case_id, int tenths, int threshold_tenths,
                                                     const std::string& comment)
{
    const CaseStep step = after_thermometer(tenths, threshold_tenths);
    // Both stay unset when the figure confirms the case, so the columns are written as NULL and
    // the case remains to be closed.
    std::optional<std::string> outcome;
    std::optional<std::string> closed_at;
    if (step.outcome) {
        outcome = std::string(outcome_code(*step.outcome));
        closed_at = taken_at_now();
    }
    CaseWrite write(database_);
    // A confirmed case is accepted too, so a later, lower figure can still clear it.
    if (write.run(thermometer_update, {case_id, tenths_text(tenths), std::string(stage_code(step.stage)), outcome,
                                       closed_at, comment})
        == 0) {
        return std::nullopt;
    }
    if (step.outcome) {
        // Runs on the same connection before the commit: if the audit row fails, the exception
        // undoes the closing as well.
        audit_case_closed(write.get(), context_.console, case_id, *step.outcome);
    }
    write.commit();
    changed();
    return step;
}

bool CaseBook::close(const std::string& case_id, CaseOutcome outcome, const std::string& comment)
{
    // The remaining outcomes depend on a retest, a thermometer figure or a PIN, so they are
    // refused before the file is opened.
    if (outcome != CaseOutcome::sent_home && outcome != CaseOutcome::referred
        && outcome != CaseOutcome::left_before_retest) {
        return false;
    }
    CaseWrite write(database_);
    if (write.run(closing, {case_id, std::string(outcome_code(outcome)), taken_at_now(), std::nullopt, comment})
        == 0) {
        return false;
    }
    audit_case_closed(write.get(), context_.console, case_id, outcome);
    write.commit();
    changed();
    return true;
}

AdmitVerdict CaseBook::admit(const std::string& case_id, const std::string& pin_hash, const std::string& pin,
                             const std::string& reason, const std::string& comment)
{
    // The checks run from cheap to costly, and the slow PIN check comes before CaseWrite so that
    // the database is not locked meanwhile.
    if (!admit_reason_enough(reason)) {
        return AdmitVerdict::reason_too_short;
    }
    if (pin.empty()) {
        return AdmitVerdict::pin_missing;
    }
    if (!is_pin_hash(pin_hash)) {
        return AdmitVerdict::no_pin_set;
    }
    if (!pin_matches(pin_hash, pin)) {
        return AdmitVerdict::wrong_pin;
    }
    const CaseOutcome outcome = CaseOutcome::admitted_by_supervisor;
    CaseWrite write(database_);
    // The case may have been closed while the PIN was being checked; the row count shows it.
    if (write.run(closing, {case_id, std::string(outcome_code(outcome)), taken_at_now(), reason, comment}) == 0) {
        return AdmitVerdict::not_open;
    }
    audit_case_closed(write.get(), context_.console, case_id, outcome);
    write.commit();
    changed();
    return AdmitVerdict::admitted;
}

void CaseBook::stored(sqlite3* connection, const IdentifiedReading& reading)
{
    // Only noted here, as the store's transaction is still open. Each reading sets the flag
    // afresh, so a leftover from a failed commit does not outlive the next one.
    reading_changed_case_ = keep_case_of_reading(connection, reading, context_);
}

void CaseBook::committed()
{
    if (reading_changed_case_) {
        reading_changed_case_ = false;
        changed();
    }
}

void CaseBook::changed() const
{
    // The listener is optional, and calling an empty std::function would throw.
    if (listener_) {
        listener_();
    }
}
