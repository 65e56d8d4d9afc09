#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "readings/reading_record.h"
#include "readings/reading_status.h"

inline constexpr int hours_in_day = 24;

// Readings of one hour, by class, in the order of all_statuses.
struct ClassCounts {
    std::array<long long, all_statuses.size()> by_class{};

    long long& operator[](ReadingStatus status) { return by_class[static_cast<std::size_t>(status)]; }
    long long operator[](ReadingStatus status) const { return by_class[static_cast<std::size_t>(status)]; }
    long long total() const;
    bool operator==(const ClassCounts&) const = default;
};

using HourlyCounts = std::array<ClassCounts, hours_in_day>;

// The class a stored status word names, in either edition: a site mixes
// consoles of both, and a database may outlive a change of edition.
std::optional<ReadingStatus> status_of_word(std::string_view word);

// The hour of a "%H:%M:%S" time text, 0 to 23.
std::optional<int> hour_of_time(std::string_view time);

// Readings counted per hour of the day and class, in total and per console,
// as the History chart and the exported summary show them. A row whose time
// or status word cannot be read is left out of the counts.
class HourBuckets {
public:
    // A row of this console.
    void add(const ReadingRecord& row) { count(row, nullptr); }
    // A row of the whole site, recorded by the console named.
    void add(const std::string& console, const ReadingRecord& row) { count(row, &console); }

    const HourlyCounts& totals() const { return totals_; }
    // Empty unless rows came with their console's name.
    const std::map<std::string, HourlyCounts>& per_console() const { return per_console_; }

private:
    void count(const ReadingRecord& row, const std::string* console);

    HourlyCounts totals_{};
    std::map<std::string, HourlyCounts> per_console_;
};
