#include "readings/reading_counters.h"

int ReadingCounters::increment(ReadingStatus status)
{
    return counts_[static_cast<std::size_t>(status)].fetch_add(1) + 1;
}

int ReadingCounters::count(ReadingStatus status) const
{
    return counts_[static_cast<std::size_t>(status)].load();
}

int ReadingCounters::total() const
{
    int sum = 0;
    for (const auto& count : counts_) {
        sum += count.load();
    }
    return sum;
}
