#pragma once

#include <array>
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
    std::array<std::atomic<int>, 4> counts_{};
};
