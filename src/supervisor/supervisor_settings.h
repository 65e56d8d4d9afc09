#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

// The [roles] section of kelvaro.ini:
//   supervisor_pin=<an Argon2id hash, see pin_hash.h>   no PIN, nothing guarded, when left out
//   unlock_minutes=5                                     how long the right PIN opens the guarded entries
// read from the machine-wide kelvaro.ini when that sets a PIN, so that the
// kiosk's own user cannot take it away; else from the user's own.
struct SupervisorSettings {
    // As written; empty when no PIN is set (or none could be read: see
    // damaged).
    std::string pin_hash;
    // Set when pin_hash is no usable hash: every guarded entry stays locked,
    // and this line says why, without the hash.
    std::string damaged;
    std::chrono::milliseconds unlock_for{std::chrono::minutes(5)};
    // The file holding the PIN, where a changed one goes.
    std::filesystem::path pin_file;
    // The PIN is the machine-wide file's: the console cannot write it.
    bool machine_wide = false;
    // Where a site puts the PIN, as the console tells an operator; empty
    // where there is no such file.
    std::filesystem::path machine_file;
};

// At most a day: Qt's timers count milliseconds in an int.
inline constexpr int most_unlock_minutes = 24 * 60;

// A missing file or section gives no PIN. An unlock_minutes= that is no
// whole number from 1 to most_unlock_minutes keeps 5, with one line on log.
// A machine-wide file that sets a PIN is the one read, with one line on
// log saying so; one that cannot be read keeps every entry locked.
SupervisorSettings read_supervisor_settings(const std::filesystem::path& user_file, std::ostream& log,
                                            const std::filesystem::path& machine_file = {});

// Keeps a changed PIN's hash in the file it came from; every other line of
// the file stays. False when the file cannot be written.
bool keep_pin_hash(const std::filesystem::path& file, const std::string& hash);
