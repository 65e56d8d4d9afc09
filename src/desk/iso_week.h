#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

// An ISO 8601 week: Monday to Sunday, numbered 1 to 52 or 53 within the
// year that holds its Thursday, so that its days may fall in the years on
// either side ("2026-W53" ends on 3 January 2027).
struct IsoWeek {
    int year = 0;
    int week = 0;

    bool operator==(const IsoWeek&) const = default;

    QDate monday() const;
    // "2026-W05".
    std::string name() const;
    // Monday's first moment to the next Monday's, in zone.
    std::pair<QDateTime, QDateTime> span(const QTimeZone& zone) const;
};

// The week holding day.
IsoWeek iso_week_of(const QDate& day);
// The week before the one holding day.
IsoWeek week_before(const QDate& day);
// 52 or 53.
int weeks_in_year(int year);

// "YYYY-Www", the week between 01 and the year's last; nothing otherwise.
std::optional<IsoWeek> parse_iso_week(std::string_view text);
