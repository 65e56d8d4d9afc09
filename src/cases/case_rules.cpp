/*
 * Holds the rules of a case without touching the store: codes, moments, deadlines, states and
 * wording. Moments travel as text with their own UTC offset; case_moment() turns them into UTC for
 * comparing, and case_moment_text() writes them back with the offset of a given text. Temperatures
 * are compared as whole tenths, which avoids rounding. The step functions return the new stage,
 * with an outcome only when the case closes.
 */
#include "cases/case_rules.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <charconv>
#include <cstdio>
#include <utility>

#include "editions/qt_text.h"

namespace {

using namespace std::chrono;

// Read in both directions, so each code must be unique. These texts are stored with the cases, and
// renaming one would leave existing rows unreadable to outcome_of_code().
constexpr std::array<std::pair<CaseOutcome, std::string_view>, 6> outcome_codes{{
    {CaseOutcome::cleared_by_retest, "cleared_by_retest"},
    {CaseOutcome::cleared_by_clinical, "cleared_by_clinical"},
    {CaseOutcome::sent_home, "sent_home"},
    {CaseOutcome::referred, "referred"},
    {CaseOutcome::left_before_retest, "left_before_retest"},
    {CaseOutcome::admitted_by_supervisor, "admitted_by_supervisor"},
}};

// The SQL statements on cases spell these same words out, so a change here must be made there too.
constexpr std::array<std::pair<CaseStage, std::string_view>, 3> stage_codes{{
    {CaseStage::open, "open"},
    {CaseStage::confirmed, "confirmed"},
    {CaseStage::closed, "closed"},
}};

// "YYYY-MM-DD HH:MM:SS+hh:mm": 25 characters, the offset from the 20th.
constexpr std::size_t moment_length = 25;
constexpr std::size_t offset_start = 19;

std::optional<int> digits(std::string_view text, std::size_t from, std::size_t count)
{
    int value = 0;
    const char* first = text.data() + from;
    const char* last = first + count;
    // The digit test is needed because from_chars would accept a leading minus. Zero characters
    // pass and give 0, so callers must refuse an empty field themselves.
    if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })
        || std::from_chars(first, last, value).ptr != last) {
        return std::nullopt;
    }
    return value;
}

bool separators_hold(std::string_view text)
{
    // Reads up to index 22 without a check of its own; offset_of() tests the length first.
    return text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' && text[16] == ':'
           && (text[19] == '+' || text[19] == '-') && text[22] == ':';
}

// The offset east of UTC a moment text carries; nothing when it carries none.
std::optional<minutes> offset_of(std::string_view text)
{
    if (text.size() != moment_length || !separators_hold(text)) {
        return std::nullopt;
    }
    const auto hours = digits(text, 20, 2);
    const auto mins = digits(text, 23, 2);
    if (!hours || !mins || *mins > 59) {
        return std::nullopt;
    }
    const minutes east{*hours * 60 + *mins};
    // The sign covers hours and minutes together: "-03:30" is 210 minutes, returned as -210.
    return text[offset_start] == '-' ? -east : east;
}

// The hour and minute of a moment text, as a row shows a time.
std::string hour_and_minute(std::string_view moment)
{
    // "2026-12-07 14:14:00+01:00" gives "14:14"; a text of another length gives an empty one.
    return moment.size() == moment_length ? std::string(moment.substr(11, 5)) : std::string();
}

// The stored temperature without its unit: "38.4°C" shows as 38.4.
std::string figure_of(std::string_view stored)
{
    const auto end = std::find_if(stored.begin(), stored.end(), [](char c) {
        // The cast matters: the bytes of "°" may be negative as char, which isdigit does not
        // allow.
        return !(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',' || c == '-');
    });
    return std::string(stored.begin(), end);
}

// The name a reading nobody was named for stores, in either edition.
bool names_nobody(const std::string& name, const EditionTexts& texts)
{
    return name.empty() || name == texts.new_reading_name || name == texts.edit_empty_name;
}

}  // namespace

std::string_view outcome_code(CaseOutcome outcome)
{
    for (const auto& [known, code] : outcome_codes) {
        if (known == outcome) {
            return code;
        }
    }
    return {};
}

std::optional<CaseOutcome> outcome_of_code(std::string_view code)
{
    for (const auto& [outcome, known] : outcome_codes) {
        if (known == code) {
            return outcome;
        }
    }
    return std::nullopt;
}

std::string_view stage_code(CaseStage stage)
{
    for (const auto& [known, code] : stage_codes) {
        if (known == stage) {
            return code;
        }
    }
    return {};
}

std::optional<CaseStage> stage_of_code(std::string_view code)
{
    for (const auto& [stage, known] : stage_codes) {
        if (known == code) {
            return stage;
        }
    }
    return std::nullopt;
}

std::optional<CaseTime> case_moment(std::string_view text)
{
    const std::optional<minutes> offset = offset_of(text);
    const auto y = digits(text, 0, 4);
    const auto mo = digits(text, 5, 2);
    const auto d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2);
    const auto mi = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    // Second 60 is refused, so a leap second does not count as a moment.
    if (!offset || !y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    const year_month_day day{year{*y}, month{static_cast<unsigned>(*mo)}, std::chrono::day{static_cast<unsigned>(*d)}};
    // Catches dates whose fields look fine one by one, such as 31 February.
    if (!day.ok()) {
        return std::nullopt;
    }
    const seconds local = hours(*h) + minutes(*mi) + seconds(*s);
    // The offset counts east of UTC, so it is subtracted: 14:14 at +02:00 is 12:14 UTC.
    return CaseTime{sys_days(day)} + local - *offset;
}

std::string case_moment_text(CaseTime moment, std::string_view like)
{
    // Without a readable offset in the sample text, the moment is written in UTC as +00:00.
    const minutes offset = offset_of(like).value_or(minutes(0));
    const CaseTime local = moment + offset;
    // floor, not a cast, keeps moments before 1970 on their own day; a cast would round them
    // towards zero.
    const sys_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{local - day};
    // Room for any field the compiler cannot bound; the form is 25 characters.
    char text[64];
    const int east = static_cast<int>(offset.count());
    // The sign is printed apart from the absolute value: -210 gives "-", 3 and 30, hence "-03:30".
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d%c%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), east < 0 ? '-' : '+', std::abs(east) / 60,
                  std::abs(east) % 60);
    return text;
}

std::optional<CaseDeadlines> case_deadlines(std::string_view taken_at, const CaseSettings& settings)
{
    const std::optional<CaseTime> opened = case_moment(taken_at);
    if (!opened) {
        return std::nullopt;
    }
    // Rounded up in local time, so "from 14:14" is a whole minute on the row;
    // every offset in use is a whole number of minutes.
    const CaseTime retest = ceil<minutes>(*opened + settings.retest_after);
    // Only the retest is rounded. A case opened at 14:03:20 with a ten-minute wait reaches
    // 14:13:20 and shows 14:14:00, while its due time keeps the 20 seconds.
    return CaseDeadlines{case_moment_text(retest, taken_at), case_moment_text(*opened + settings.open_for, taken_at)};
}

CaseState shown_state(const CaseFacts& facts, CaseTime now)
{
    // The order of the tests is the rule: an armed case shows as armed even when overdue, and an
    // overdue one hides that it was confirmed.
    if (facts.retest_armed) {
        return CaseState::retest_next_reading;
    }
    // Strictly later: at the due moment itself the case is not yet overdue, whereas the retest
    // test below includes its own moment.
    if (now > facts.due_by) {
        return CaseState::overdue;
    }
    // Stands before the retest test, so a confirmed case is never shown as due for one.
    if (facts.stage == CaseStage::confirmed) {
        return CaseState::confirmed;
    }
    if (now >= facts.retest_from) {
        return CaseState::retest_due;
    }
    return CaseState::retest_from;
}

CaseStep after_retest(bool retest_high)
{
    if (retest_high) {
        // Confirmed is not closed: there is no outcome until someone records one.
        return {CaseStage::confirmed, std::nullopt};
    }
    return {CaseStage::closed, CaseOutcome::cleared_by_retest};
}

std::optional<int> thermometer_tenths(std::string_view typed, bool celsius)
{
    std::string text(typed);
    // For a text of spaces only, find_first_not_of gives npos and everything is erased; the next
    // line then adds 1 to npos, which wraps to 0, and erases nothing more.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    std::replace(text.begin(), text.end(), ',', '.');
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    // "38" counts as 38.0, but "38." and "38.45" are refused below, as exactly one decimal is
    // allowed after a point.
    const std::string tenth = point == std::string::npos ? "0" : text.substr(point + 1);
    if (whole.empty() || whole.size() > 3 || tenth.size() != 1) {
        return std::nullopt;
    }
    const auto whole_value = digits(whole, 0, whole.size());
    const auto tenth_value = digits(tenth, 0, 1);
    if (!whole_value || !tenth_value) {
        return std::nullopt;
    }
    const int tenths = *whole_value * 10 + *tenth_value;
    // Both ranges are the same temperatures, 30.0 to 45.0 °C and 86.0 to 113.0 °F. They do not
    // overlap, so a figure typed in the other unit is refused: 98.6 gives 986, far above 450.
    const auto [lowest, highest] = celsius ? std::pair{300, 450} : std::pair{860, 1130};
    if (tenths < lowest || tenths > highest) {
        return std::nullopt;
    }
    return tenths;
}

int high_threshold_tenths(std::string_view scanner_alarm, bool celsius)
{
    // The scanner's alarm is a whole number of tenths, shown with one decimal.
    if (const std::optional<int> alarm = thermometer_tenths(scanner_alarm, celsius)) {
        return *alarm;
    }
    // Used when the alarm text is empty, malformed or out of range: 38.0 °C, which equals 100.4
    // °F.
    return celsius ? 380 : 1004;
}

CaseStep after_thermometer(int tenths, int threshold_tenths)
{
    // A figure equal to the threshold confirms: against 380, 379 clears the case and 380 does not.
    if (tenths < threshold_tenths) {
        return {CaseStage::closed, CaseOutcome::cleared_by_clinical};
    }
    return {CaseStage::confirmed, std::nullopt};
}

// Spaces at either end are cut before counting, so padding cannot make a short reason long enough.
bool admit_reason_enough(std::string_view reason)
{
    // Characters as a person counts them, not UTF-8 bytes: "Sí." is three.
    return qtext(reason).trimmed().size() >= shortest_admit_reason;
}

std::string case_state_text(CaseState state, std::string_view retest_from, const EditionTexts& texts)
{
    switch (state) {
    case CaseState::retest_next_reading:
        return std::string(texts.case_retest_next_reading);
    case CaseState::overdue:
        return std::string(texts.case_overdue);
    case CaseState::confirmed:
        return std::string(texts.case_confirmed);
    case CaseState::retest_due:
        return std::string(texts.case_retest_due);
    // Leaves the switch because this text alone needs a time filled in; the others are returned as
    // they stand.
    case CaseState::retest_from:
        break;
    }
    return utf8(qtext(texts.case_retest_from).arg(QString::fromStdString(hour_and_minute(retest_from))));
}

std::string case_sentence(const CaseLine& line, CaseState state, const EditionTexts& texts)
{
    std::string sentence = line.time + " " + figure_of(line.temperature);
    // The placeholder stored for an unnamed reading is left out, so the row goes from the figure
    // straight to the state.
    if (!names_nobody(line.name, texts)) {
        sentence += " " + line.name;
    }
    return sentence + ", " + case_state_text(state, line.retest_from, texts);
}
