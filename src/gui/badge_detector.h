#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Tells a badge reader that types like a keyboard from a person typing: a
// badge is a run of at least four printable characters, each within 40 ms
// of the one before, ended by Enter or Tab just as fast. Anything else
// (slow keys, a pause before the end, another key, a key held down) is no
// badge. Pure: handed each key press and its time.
class BadgeDetector {
public:
    using Time = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::milliseconds max_gap{40};
    static constexpr std::size_t min_length = 4;
    // A longer run is no badge, and is not kept growing.
    static constexpr std::size_t max_length = 256;

    enum class Key {
        printable,  // text: its UTF-8
        end,        // Enter or Tab
        modifier,   // Shift and the like, which a reader sends for capitals
        other,
    };

    // The badge an end key completes; nothing for every other key.
    std::optional<std::string> key_pressed(Key key, std::string_view text, Time at);

private:
    bool in_time(Time at) const { return length_ > 0 && at - last_ <= max_gap; }

    std::string run_;
    std::size_t length_ = 0;  // characters typed in this run, kept or not
    Time last_{};
};
