#include "readings/reading_identity.h"

#include <QUuid>

#include <cstdio>
#include <ctime>

namespace {

// The namespace of derived identities; the site's migration script holds the same.
const QUuid identity_namespace(QStringLiteral("8f3b7a52-1c4e-4d8a-9b61-5e2f0c7d9a34"));

std::tm local_parts(std::time_t moment)
{
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &moment);
#else
    localtime_r(&moment, &parts);
#endif
    return parts;
}

std::tm utc_parts(std::time_t moment)
{
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &moment);
#else
    gmtime_r(&moment, &parts);
#endif
    return parts;
}

// Days since the epoch of a civil date, for the difference of two dates.
long days_of(const std::tm& parts)
{
    const int year = parts.tm_year + 1900 - (parts.tm_mon < 2 ? 1 : 0);
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int of_era = year - era * 400;
    const int month = parts.tm_mon + 1;
    const int of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + parts.tm_mday - 1;
    const int of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return long(era) * 146097 + of_cycle - 719468;
}

// The local zone's offset from UTC at that moment, in minutes.
long offset_minutes(std::time_t moment)
{
    const std::tm local = local_parts(moment);
    const std::tm utc = utc_parts(moment);
    const long day_difference = days_of(local) - days_of(utc);
    return day_difference * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
}

std::string with_offset(const std::tm& parts, long offset)
{
    const int size = static_cast<int>(offset < 0 ? -offset : offset) % 1440;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d%c%02d:%02d",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, offset < 0 ? '-' : '+', size / 60, size % 60);
    return text;
}

bool two_digits(const std::string& text, std::size_t at, int& value)
{
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0'
        || text[at + 1] > '9') {
        return false;
    }
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// The fields of "%d-%m-%Y" and "%H:%M:%S", checked for range.
std::optional<std::tm> parse(const std::string& date_text, const std::string& time_text)
{
    std::tm parts{};
    int century = 0;
    int year = 0;
    if (date_text.size() != 10 || time_text.size() != 8 || date_text[2] != '-' || date_text[5] != '-'
        || time_text[2] != ':' || time_text[5] != ':' || !two_digits(date_text, 0, parts.tm_mday)
        || !two_digits(date_text, 3, parts.tm_mon) || !two_digits(date_text, 6, century)
        || !two_digits(date_text, 8, year) || !two_digits(time_text, 0, parts.tm_hour)
        || !two_digits(time_text, 3, parts.tm_min) || !two_digits(time_text, 6, parts.tm_sec)) {
        return std::nullopt;
    }
    parts.tm_mon -= 1;
    parts.tm_year = century * 100 + year - 1900;
    if (parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_mon < 0 || parts.tm_mon > 11
        || parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 59) {
        return std::nullopt;
    }
    return parts;
}

}  // namespace

std::string random_reading_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string derived_reading_id(const std::string& store_id, std::int64_t row_id)
{
    const std::string name = store_id + ":" + std::to_string(row_id);
    return QUuid::createUuidV3(identity_namespace, QByteArray::fromStdString(name))
        .toString(QUuid::WithoutBraces)
        .toStdString();
}

std::optional<std::string> taken_at_text(const std::string& date_text, const std::string& time_text,
                                         Offset offset)
{
    const std::optional<std::tm> parts = parse(date_text, time_text);
    if (!parts) {
        return std::nullopt;
    }
    if (offset == Offset::now) {
        return with_offset(*parts, offset_minutes(std::time(nullptr)));
    }
    std::tm normalised = *parts;
    normalised.tm_isdst = -1;
    const std::time_t moment = std::mktime(&normalised);
    if (moment == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return with_offset(*parts, offset_minutes(moment));
}

std::string taken_at_now()
{
    const std::time_t now = std::time(nullptr);
    return with_offset(local_parts(now), offset_minutes(now));
}
