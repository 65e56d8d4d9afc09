#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cases/case_rules.h"
#include "cases/case_store.h"
#include "editions/edition_texts.h"
#include "readings/reading_companion.h"

// One row of the Open cases window.
struct OpenCase {
    CaseState state;
    std::string sentence;    // also the row's accessible description
    std::string state_text;  // the state's words alone
    StoredCase kept;         // all the store keeps of it, case_id included
};

// Why an admission was refused, or that it was made.
enum class AdmitVerdict {
    admitted,
    reason_too_short,  // fewer than shortest_admit_reason characters
    pin_missing,
    no_pin_set,        // no usable supervisor PIN in kelvaro.ini: nobody can admit
    wrong_pin,
    not_open,          // closed meanwhile, or gone with its HIGH
};

// The console's cases: what the Open cases window shows and does, and what
// the store does with each reading (as the store's ReadingCompanion). Every
// change is committed before the call returns, an outcome with its audit
// row ("case closed", the case's identity and outcome code, the console:
// no name, temperature or comment) in one transaction. Store failures throw
// StoreError (StoreBusy when the file stayed held), and then nothing has
// changed. Any thread; each call opens its own connection, waiting only
// briefly for the file, so it suits the GUI thread, admit excepted.
class CaseBook : public ReadingCompanion {
public:
    CaseBook(std::filesystem::path database, CaseKeepingContext context, const EditionTexts& texts);

    // Called after every change to a case (opened, retested, armed,
    // recorded, closed) on the thread that made it, the reader's for a
    // reading stored: cross to the GUI thread there. Set once, on the GUI
    // thread, before any reader starts.
    void on_change(std::function<void()> listener);

    // The open cases, oldest first, as they stand at now. Throws StoreError.
    std::vector<OpenCase> open_cases(CaseTime now) const;

    // "Retest now": the next reading at this console is the case's retest;
    // any other case armed before is disarmed, as one reading retests one
    // case. False when the case is no longer open, or already retested.
    bool retest_now(const std::string& case_id);
    // "Cancel": false when the case was not armed (a reading came meanwhile).
    bool cancel_retest(const std::string& case_id);

    // The clinical thermometer's figure (thermometer_tenths) against the HIGH
    // threshold (high_threshold_tenths), both in tenths of the console's
    // unit: the case closes as cleared_by_clinical or is confirmed. Nothing
    // when the case is closed or gone.
    std::optional<CaseStep> record_thermometer(const std::string& case_id, int tenths, int threshold_tenths,
                                               const std::string& comment = {});

    // "Sent home", "Referred" or "Left": false when the case is closed or
    // gone. The other outcomes have calls of their own.
    bool close(const std::string& case_id, CaseOutcome outcome, const std::string& comment = {});

    // "Admit…": the supervisor's PIN checked against pin_hash every time,
    // unlocked or not, and a reason. The check takes a second and much
    // memory (Argon2id): never on the GUI thread. It counts no wrong PIN
    // and knows no refusal period: the caller keeps the supervisor's lock
    // told.
    AdmitVerdict admit(const std::string& case_id, const std::string& pin_hash, const std::string& pin,
                       const std::string& reason, const std::string& comment = {});

    // ReadingCompanion: the store's, on the reader's thread.
    void stored(sqlite3* connection, const IdentifiedReading& reading) override;
    void committed() override;

private:
    void changed() const;

    std::filesystem::path database_;
    CaseKeepingContext context_;
    const EditionTexts& texts_;
    std::function<void()> listener_;
    // Set by stored(), told by committed(): a change is told once it is kept.
    // The store's thread alone touches it.
    bool reading_changed_case_ = false;
};
