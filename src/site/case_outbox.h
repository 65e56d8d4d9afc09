#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "readings/sqlite_handles.h"

// The cases still to be forwarded to the site, kept as the readings' outbox
// is: triggers on the store's cases table add a case's identity whenever it
// opens or its state changes (a retest, the thermometer, an outcome), in
// that change's own transaction; an entry goes only once the site has
// committed the case, and a case is read when it is sent, so the site gets
// its state then. A case the site refuses is set aside with the reason and
// tried again at the next start.
//
// A case waits while any reading does: its HIGH entered the readings'
// outbox before the case was opened, so a case leaves only after its HIGH
// has reached the site, been set aside or been removed. The site refuses a
// case before its HIGH.

// Creates the outbox and its set-aside table when missing and, once the
// store has its cases table, the triggers; whenever the triggers are new,
// every case stored joins the outbox, so the site also gets the cases from
// before it was configured. Cases set aside go back into the outbox. One
// transaction. Throws StoreError.
void case_outbox_setup(const std::filesystem::path& database);

// Without a site: the outbox, its set-aside cases and the triggers go, in
// one transaction. Throws StoreError.
void case_outbox_removal(const std::filesystem::path& database);

// A case as the store holds it; the moments as the store writes them, empty
// texts for what it has not (yet).
struct CaseRow {
    std::string case_id;
    std::string opened_at;
    std::string due_by;
    std::string retest_reading_id;
    std::string retest_at;
    std::string clinical_temperature;  // one decimal
    std::string state;
    std::string outcome;
    std::string closed_at;
    std::string reason;
    std::string comment;
};

// The forwarder's own connection to the case outbox; one thread only.
class CaseOutbox {
public:
    struct Batch {
        std::vector<CaseRow> rows;  // each case once, in the order it first entered the outbox
        std::int64_t last_seq = 0;  // 0: nothing may go now
    };

    explicit CaseOutbox(const std::filesystem::path& database);

    // Empty while a reading waits.
    Batch next_batch(int limit);
    // The site refused this case; reason is one line without personal data.
    void set_aside(const std::string& case_id, const std::string& reason);
    // The site has committed or refused the batch ending at last_seq.
    void confirm(std::int64_t last_seq);

private:
    void step_to_end(sqlite3_stmt* statement) const;

    SqliteConnection connection_;
    SqliteStatement batch_;
    SqliteStatement set_aside_;
    SqliteStatement confirm_;
};

// A batch reaches the site's cases table in one transaction, as readings
// do: one insertion of every case, skipped for a case the site holds,
// returning the identities it inserted; then, for each case not inserted,
// an update of its state by identity and console, which changes no row of
// another console's. Values as parameters, in the orders of case_values and
// case_update_values; closed_by is the console, once the case is closed.
std::string case_insert_statement(std::size_t rows);
extern const char* const case_update_statement;
std::vector<std::string> case_values(const std::string& console, const std::vector<CaseRow>& rows);
std::vector<std::string> case_update_values(const std::string& console, const CaseRow& row);
