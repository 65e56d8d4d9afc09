#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Tells a badge reader that types like a keyboard from a person typing: a
// badge is a run of at least four printable characters, each within 40 ms
// of the one before, ended by Enter or Tab just as fast. Anything else
// (slow keys, a pause before the end, another key, a key held down) is no
// badge. Keys are timed as the platform stamped them when they were typed,
// so that a busy GUI thread, which reads them late and all at once, does not
// cut a badge in two.
//
// A run's keys are held back until it is decided, so that a badge never
// types into a widget, and let go in order once it is no badge. Pure:
// handed each key press and its time.
class BadgeDetector {
public:
    // A key's time stamp in milliseconds; only differences count, and a time
    // before the last key's (a wrapped clock) is a pause.
    using Time = std::chrono::milliseconds;

    static constexpr std::chrono::milliseconds max_gap{40};
    static constexpr std::size_t min_length = 4;
    // A longer run is no badge: its keys go on unheld.
    static constexpr std::size_t max_length = 256;

    enum class Key {
        printable,  // text: its UTF-8
        end,        // Enter or Tab
        modifier,   // Shift and the like, which a reader sends for capitals
        // A printable key the platform calls auto-repeated. X11 does so for
        // a fast reader's second of two like characters when its release and
        // press share a millisecond, so it counts within a run; a key held
        // down repeats only after a delay longer than any gap in a run, so
        // its repeats never start one.
        repeated,
        other,
    };

    // What becomes of a key press, and of the keys held before it.
    struct Step {
        enum class Then {
            hold,   // kept back with the run
            pass,   // goes on to its widget now
            badge,  // taken with the held keys: the run is the badge
        };
        // The keys held so far are no badge: let them go, in order, before
        // this one.
        bool release_held = false;
        Then key = Then::pass;
        std::string badge;  // with Then::badge

        bool operator==(const Step&) const = default;
    };

    Step key_pressed(Key key, std::string_view text, Time at);
    // No key followed in time, as the caller's own clock tells: the held run
    // is no badge, and the caller lets it go.
    void give_up() { reset(); }
    // Whether keys are held now; every key, press or release, that comes
    // meanwhile is held with them.
    bool holding() const { return holding_; }

private:
    bool in_time(Time at) const { return length_ > 0 && at >= last_ && at - last_ <= max_gap; }
    void reset();

    std::string run_;
    std::size_t length_ = 0;  // characters typed in this run, kept or not
    Time last_{};
    bool holding_ = false;
};
