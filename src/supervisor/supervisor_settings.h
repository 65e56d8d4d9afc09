#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "supervisor/pin_lock.h"

// The [roles] section of kelvaro.ini:
//   supervisor_pin=<an Argon2id hash, see pin_hash.h>   no PIN, nothing guarded, when left out
//   unlock_minutes=5                                     how long the right PIN opens the guarded entries
//   wrong_pins=, refused_until=                          written by the console itself
struct SupervisorSettings {
    // As written; empty when no PIN is set.
    std::string pin_hash;
    // Set when pin_hash is no usable hash: every guarded entry stays locked,
    // and this line says why, without the hash.
    std::string damaged;
    std::chrono::milliseconds unlock_for{std::chrono::minutes(5)};
    WrongPins wrong;
};

// A missing file or section gives no PIN. An unlock_minutes= that is no
// whole number from 1 on keeps 5, with one line on log.
SupervisorSettings read_supervisor_settings(const std::string& file, std::ostream& log);

// Keep the count of wrong PINs, and the new hash; every other key of the
// file stays. A file that cannot be written is reported as false.
bool keep_wrong_pins(const std::string& file, const WrongPins& wrong);
bool keep_pin_hash(const std::string& file, const std::string& hash);
