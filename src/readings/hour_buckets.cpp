/*
 * Sorts reading rows into counts per hour and class, from their stored time and status texts.
 * count() needs both parsed before it touches a total, so an unreadable row changes nothing; a row
 * with a console name goes into both tables.
 */
#include "readings/hour_buckets.h"

#include <numeric>

long long ClassCounts::total() const
{
    // 0LL makes the sum run in long long; a plain 0 would add in int.
    return std::accumulate(by_class.begin(), by_class.end(), 0LL);
}

std::optional<ReadingStatus> status_of_word(std::string_view word)
{
    for (const EditionTexts* texts : {&english_texts(), &spanish_texts()}) {
        for (ReadingStatus status : all_statuses) {
            if (status_word(status, *texts) == word) {
                return status;
            }
        }
    }
    return std::nullopt;
}

std::optional<int> hour_of_time(std::string_view time)
{
    const auto digit = [&](std::size_t at) { return at < time.size() && time[at] >= '0' && time[at] <= '9'; };
    if (!digit(0) || !digit(1) || time.size() < 3 || time[2] != ':') {
        return std::nullopt;
    }
    // "07:45:10" gives 0 * 10 + 7 = 7; "24:00:00" gives 24 and is refused below.
    const int hour = (time[0] - '0') * 10 + (time[1] - '0');
    if (hour >= hours_in_day) {
        return std::nullopt;
    }
    return hour;
}

void HourBuckets::count(const ReadingRecord& row, const std::string* console)
{
    const std::optional<int> hour = hour_of_time(row.time);
    const std::optional<ReadingStatus> status = status_of_word(row.status);
    if (!hour || !status) {
        return;
    }
    ++totals_[static_cast<std::size_t>(*hour)][*status];
    if (console != nullptr) {
        ++per_console_[*console][static_cast<std::size_t>(*hour)][*status];
    }
}
