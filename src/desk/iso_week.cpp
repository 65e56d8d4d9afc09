/*
 * Converts between days, ISO 8601 weeks and their text form, leaving the calendar arithmetic to
 * QDate. A week's Monday is counted from 4 January and a year's length read off 28 December; the
 * parser uses that length to refuse a week 53 the year lacks.
 */
#include "desk/iso_week.h"

#include <charconv>

#include <QString>

QDate IsoWeek::monday() const
{
    // 4 January is always in week 1.
    const QDate january_4(year, 1, 4);
    // For 2026-W05: 4 January 2026 is a Sunday (7), so 1 - 7 + 28 = 22 days on, 26 January.
    return january_4.addDays(1 - january_4.dayOfWeek() + 7 * (week - 1));
}

std::string IsoWeek::name() const
{
    return QStringLiteral("%1-W%2").arg(year, 4, 10, QLatin1Char('0')).arg(week, 2, 10, QLatin1Char('0')).toStdString();
}

std::pair<QDateTime, QDateTime> IsoWeek::span(const QTimeZone& zone) const
{
    // startOfDay: where a zone's clocks change at midnight, the day's first
    // moment is after the gap.
    const QDate first = monday();
    return {first.startOfDay(zone), first.addDays(7).startOfDay(zone)};
}

IsoWeek iso_week_of(const QDate& day)
{
    int year = 0;
    // The year comes from weekNumber, not from day.year(): 1 January 2027 gives 2026, week 53.
    const int week = day.weekNumber(&year);
    return {year, week};
}

IsoWeek week_before(const QDate& day)
{
    return iso_week_of(day.addDays(-7));
}

int weeks_in_year(int year)
{
    // 28 December is always in the year's last week.
    return QDate(year, 12, 28).weekNumber();
}

namespace {

std::optional<int> digits(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool all_digits(std::string_view text)
{
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<IsoWeek> parse_iso_week(std::string_view text)
{
    // The size is tested first, as substr throws when it starts past the end.
    if (text.size() != 8 || text.substr(4, 2) != "-W" || !all_digits(text.substr(0, 4))
        || !all_digits(text.substr(6))) {
        return std::nullopt;
    }
    const auto year = digits(text.substr(0, 4));
    const auto week = digits(text.substr(6));
    // "2025-W53" is refused here, since 2025 has 52 weeks.
    if (!year || !week || *year < 1 || *week < 1 || *week > weeks_in_year(*year)) {
        return std::nullopt;
    }
    return IsoWeek{*year, *week};
}
