/*
 * Keeps one atomic count per reading class; counting and reading both find theirs through the same
 * switch.
 */
#include "readings/reading_counters.h"

#include <utility>

int ReadingCounters::increment(ReadingStatus status)
{
    // fetch_add gives the count before the addition, so each caller gets its own new count even
    // when several add at once.
    return counter(status).fetch_add(1) + 1;
}

int ReadingCounters::count(ReadingStatus status) const
{
    return counter(status).load();
}

int ReadingCounters::total() const
{
    // Four separate loads: a sum taken while others count may mix moments.
    return low_count + normal_count + slight_count + high_count;
}

std::atomic<int>& ReadingCounters::counter(ReadingStatus status)
{
    return const_cast<std::atomic<int>&>(std::as_const(*this).counter(status));
}

const std::atomic<int>& ReadingCounters::counter(ReadingStatus status) const
{
    switch (status) {
    case ReadingStatus::low: return low_count;
    case ReadingStatus::normal: return normal_count;
    case ReadingStatus::slight: return slight_count;
    case ReadingStatus::high: return high_count;
    }
    return low_count;
}
