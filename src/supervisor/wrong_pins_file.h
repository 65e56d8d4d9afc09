#pragma once

#include <filesystem>

#include "supervisor/pin_lock.h"

// The count of wrong PINs and the refusal they earned, in a small file of
// their own beside kelvaro.ini, its user's alone:
//   wrong_pins=<in a row>
//   refused_until=<seconds since 1970, UTC>
// kelvaro.ini itself is left as its administrator wrote it.
inline constexpr const char* wrong_pins_file_name = "kelvaro_wrong_pins.txt";

// What the file keeps; none when it is missing or unreadable. A refusal is
// never longer than PinLock::refusal from now, so a clock set back cannot
// stretch it.
WrongPins read_wrong_pins(const std::filesystem::path& file, PinLock::Time now);

// Replaces the file whole; with no wrong PIN left it goes. False when it
// cannot be written.
bool keep_wrong_pins(const std::filesystem::path& file, const WrongPins& wrong);
