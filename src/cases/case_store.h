#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cases/case_rules.h"
#include "readings/reading_record.h"

struct sqlite3;

// The cases, kept in the readings database beside the readings:
//
//   cases(case_id TEXT PRIMARY KEY        the HIGH's READING_ID
//         opened_at TEXT NOT NULL         the HIGH's TAKEN_AT
//         due_by TEXT NOT NULL            opened_at plus [cases] open_minutes
//         retest_from TEXT NOT NULL       opened_at plus retest_minutes, rounded up to the minute
//         retest_armed INTEGER NOT NULL   1 after "Retest now", until a reading or "Cancel"
//         retest_reading_id TEXT          the retest's READING_ID, null until one
//         retest_at TEXT                  the retest's TAKEN_AT
//         clinical_temperature REAL       the thermometer's figure, one decimal, console's unit
//         state TEXT NOT NULL             'open', 'confirmed' or 'closed'
//         outcome TEXT                    one of outcome_code's, set exactly when closed
//         closed_at TEXT, reason TEXT, comment TEXT)
//
// All moments in the TAKEN_AT form "YYYY-MM-DD HH:MM:SS+hh:mm". Beyond the
// table first proposed: state and outcome are checked (outcome set exactly
// when closed), and a partial index keeps the cases not closed quick to
// find. The person is never copied here: it is the HIGH's row's, so an edit
// of that row shows in its case. A trigger deletes a case with its HIGH,
// whoever deletes the reading (retention does). Rows are changed in place;
// none is deleted but with its HIGH.

inline constexpr const char* cases_table_name = "cases";

// Creates the table, its index and its trigger when missing, and the audit
// trail's table, which closing a case writes to. Throws StoreError.
void case_table_creation(const std::filesystem::path& database);

struct StoredCase {
    std::string case_id;
    std::string opened_at;
    std::string due_by;
    std::string retest_from;
    bool retest_armed = false;
    std::string retest_reading_id;  // empty until a retest
    std::string retest_at;
    std::optional<int> clinical_tenths;
    CaseStage stage = CaseStage::open;
    std::optional<CaseOutcome> outcome;
    std::string closed_at;
    std::string reason;
    std::string comment;
    // The HIGH's row as it is now: its person, time and temperature.
    ReadingRecord high;
};

// Every case not closed, oldest first. Throws StoreError.
std::vector<StoredCase> cases_not_closed(const std::filesystem::path& database);
// The case of that identity, closed or not. Throws StoreError.
std::optional<StoredCase> stored_case(const std::filesystem::path& database, const std::string& case_id);

// A reading just stored, on its own transaction's connection: the retest of
// a case still open (in this order: the oldest open case of the person a
// badge named, else the case "Retest now" armed, unless the reading names
// someone else than its HIGH), which it confirms or closes; else, when it is
// a HIGH, a case of its own. A LOW is no retest: skin that reads that low is
// too cold to tell anything. placeholder_ids are the employee ids a reading
// nobody was named for stores. True when a case changed. Throws StoreError.
struct CaseKeepingContext {
    CaseSettings settings;
    std::vector<std::string> placeholder_ids;
    std::string console;  // the audit trail's name of this console
};
bool keep_case_of_reading(sqlite3* connection, const IdentifiedReading& reading, const CaseKeepingContext& context);
