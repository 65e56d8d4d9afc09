#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>

// Who is measured, from the [identity] section of kelvaro.ini:
//   people=<a CSV file of badges, for a console without a site>
//   hold_seconds=<how long a badge waits for its reading; 20 when left out>
struct IdentitySettings {
    // A day: the hold's timer counts milliseconds in an int, which a few
    // weeks would overflow.
    static constexpr std::chrono::seconds max_hold{86400};

    std::filesystem::path people_file;  // empty: none
    std::chrono::seconds hold{20};
};

// A missing file or section gives the defaults; a hold_seconds that is not
// a whole number from 1 to max_hold costs one line on log and keeps the default.
IdentitySettings read_identity_settings(const std::filesystem::path& file, std::ostream& log);
