#pragma once

#include <string>

// One reading of the local clock, as the texts stored with a reading.
struct ClockReading {
    std::string time_text;  // %H:%M:%S
    std::string date_text;  // %d-%m-%Y
};

ClockReading read_local_clock();
