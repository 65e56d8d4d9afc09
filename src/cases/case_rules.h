#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "editions/edition_texts.h"

// What happens to a HIGH after the alarm: the rules of its case, without the
// store, handed the time at every step so that a test can walk through an
// hour of it. Every moment is a text "YYYY-MM-DD HH:MM:SS+hh:mm", as the
// readings' TAKEN_AT: the local time a row shows, with the offset that
// orders it.

using CaseTime = std::chrono::sys_seconds;

// How a case ended; stored, forwarded and audited under these codes in both
// editions.
enum class CaseOutcome {
    cleared_by_retest,
    cleared_by_clinical,
    sent_home,
    referred,
    left_before_retest,
    admitted_by_supervisor,
};
std::string_view outcome_code(CaseOutcome outcome);
std::optional<CaseOutcome> outcome_of_code(std::string_view code);

// The case's stored state: "open" until a retest or the thermometer confirms
// it, "closed" once it has an outcome.
enum class CaseStage { open, confirmed, closed };
std::string_view stage_code(CaseStage stage);
std::optional<CaseStage> stage_of_code(std::string_view code);

// [cases] of kelvaro.ini (case_settings.h reads them).
struct CaseSettings {
    std::chrono::minutes retest_after{10};
    std::chrono::minutes open_for{30};

    bool operator==(const CaseSettings&) const = default;
};

// A moment text as a point in time; nothing for any other text.
std::optional<CaseTime> case_moment(std::string_view text);
// The moment as a text with the offset of like, which is such a text.
std::string case_moment_text(CaseTime moment, std::string_view like);

// The two moments a case keeps from its opening, in the HIGH's offset: the
// first retest is due from retest_from (the HIGH's time plus retest_after,
// rounded up to a whole minute, so it is never early); past due_by (the
// HIGH's time plus open_for) the case is overdue. Nothing when taken_at is
// no moment text.
struct CaseDeadlines {
    std::string retest_from;
    std::string due_by;
};
std::optional<CaseDeadlines> case_deadlines(std::string_view taken_at, const CaseSettings& settings);

// What a row of the Open cases window says of an open case: the first of
// these that holds, in this order.
enum class CaseState { retest_next_reading, overdue, confirmed, retest_due, retest_from };

struct CaseFacts {
    CaseStage stage = CaseStage::open;
    bool retest_armed = false;  // "Retest now": the next reading is its retest
    CaseTime retest_from;
    CaseTime due_by;
};
// For a case not closed.
CaseState shown_state(const CaseFacts& facts, CaseTime now);

// Where a retest or the thermometer leaves a case: confirmed and still open,
// or closed with its outcome.
struct CaseStep {
    CaseStage stage;
    std::optional<CaseOutcome> outcome;
};
CaseStep after_retest(bool retest_high);

// The clinical thermometer's figure, in tenths of a degree of the console's
// unit. Typed with at most one decimal, a point or a comma; nothing for any
// other text, or a figure no living person shows (outside 30.0 to 45.0 in
// Celsius, 86.0 to 113.0 in Fahrenheit), which is a typing slip.
std::optional<int> thermometer_tenths(std::string_view typed, bool celsius);
// The HIGH threshold the thermometer is held to, in tenths of the console's
// unit: the scanner's alarm value when the console knows it ("37.5", as read
// back or last written) and it is a body temperature, else 38.0 °C, 100.4 °F.
int high_threshold_tenths(std::string_view scanner_alarm, bool celsius);
// Below the threshold the case is cleared by the thermometer, at or above it
// confirmed.
CaseStep after_thermometer(int tenths, int threshold_tenths);

// A supervisor's admission needs a reason of at least this many characters,
// blanks around it not counted.
inline constexpr int shortest_admit_reason = 3;
bool admit_reason_enough(std::string_view reason);

// The row's sentence, also its accessible description:
// "14:03:07 38.4 Marta Vidal, retest from 14:14". name is the HIGH's person,
// left out when empty or a placeholder the edition stores for nobody;
// temperature the stored text, its unit left out; retest_from the case's
// moment text, of which the hour and minute show.
struct CaseLine {
    std::string time;
    std::string temperature;
    std::string name;
    std::string retest_from;
};
std::string case_sentence(const CaseLine& line, CaseState state, const EditionTexts& texts);
// The state's words alone, as the row shows them.
std::string case_state_text(CaseState state, std::string_view retest_from, const EditionTexts& texts);
