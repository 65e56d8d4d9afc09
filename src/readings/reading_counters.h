#pragma once

#include <atomic>

#include "readings/reading_status.h"

// Per-class counts of the running program; several readers may count at once.
class ReadingCounters {
public:
    // Returns the class's new count.
    int increment(ReadingStatus status);
    int count(ReadingStatus status) const;
    int total() const;

private:
    std::atomic<int>& counter(ReadingStatus status);
    const std::atomic<int>& counter(ReadingStatus status) const;

    std::atomic<int> low_count{0};
    std::atomic<int> normal_count{0};  // NORMAL
    std::atomic<int> slight_count{0};  // SLIGHT
    std::atomic<int> high_count{0};  // HIGH
};
