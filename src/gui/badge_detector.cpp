/*
 * Gathers fast printable keys into a run and returns it when an end key arrives in time and the
 * length fits.
 */
#include "gui/badge_detector.h"

std::optional<std::string> BadgeDetector::key_pressed(Key key, std::string_view text, Time at)
{
    switch (key) {
    case Key::modifier:
        return std::nullopt;
    case Key::printable:
        if (!in_time(at)) {
            run_.clear();
            length_ = 0;
        }
        if (length_ < max_length) {
            run_ += text;
        }
        // Counts on after run_ stops growing, so a 257th character rules the run out at the end
        // key.
        ++length_;
        last_ = at;
        return std::nullopt;
    case Key::end: {
        const bool badge = in_time(at) && length_ >= min_length && length_ <= max_length;
        std::string run = std::move(run_);
        run_.clear();
        length_ = 0;
        if (!badge) {
            return std::nullopt;
        }
        return run;
    }
    case Key::other:
        break;
    }
    run_.clear();
    length_ = 0;
    return std::nullopt;
}
