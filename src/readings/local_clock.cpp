/*
 * Turns one reading of the system clock into local time and date texts. Both come from the same
 * broken-down time, so midnight cannot fall between them.
 */
#include "readings/local_clock.h"

#include <ctime>

namespace {

std::tm local_time(std::time_t now)
{
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &now);
#else
    localtime_r(&now, &parts);
#endif
    return parts;
}

std::string format(const std::tm& parts, const char* pattern)
{
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, pattern, &parts);
    return std::string(text, length);
}

}  // namespace

ClockReading read_local_clock()
{
    const std::tm parts = local_time(std::time(nullptr));
    return {format(parts, "%H:%M:%S"), format(parts, "%d-%m-%Y")};
}
