#include "readings/reading_counters.h"

#include <utility>

int ReadingCounters::increment(ReadingStatus status)
{
    return counter(status).fetch_add(1) + 1;
}

int ReadingCounters::count(ReadingStatus status) const
{
    return counter(status).load();
}

int ReadingCounters::total() const
{
    return low_count + temp_count1 + temp_count2 + temp_count3;
}

std::atomic<int>& ReadingCounters::counter(ReadingStatus status)
{
    return const_cast<std::atomic<int>&>(std::as_const(*this).counter(status));
}

const std::atomic<int>& ReadingCounters::counter(ReadingStatus status) const
{
    switch (status) {
    case ReadingStatus::low: return low_count;
    case ReadingStatus::normal: return temp_count1;
    case ReadingStatus::slight: return temp_count2;
    case ReadingStatus::high: return temp_count3;
    }
    return low_count;
}
