#pragma once

#include <chrono>
#include <optional>

// Wrong PINs in a row, and the refusal they earned: kept across restarts,
// so ending the program does not give a guesser five more tries.
struct WrongPins {
    int in_a_row = 0;
    std::optional<std::chrono::system_clock::time_point> refused_until;

    bool operator==(const WrongPins&) const = default;
};

// Whether the supervisor's entries are open, handed the time at every step
// so that it can be driven through hours in a test. The right PIN opens
// them for unlock_for; Lock, a wrong PIN or the time up close them. Each
// step that closes them says so, so that the caller has one place to tell
// of it. After five wrong PINs in a row every further PIN is refused for a
// minute, and each wrong PIN after that earns another minute, until the
// right one comes.
//
// The unlock is measured on both clocks: the time of day, which goes on
// while the PC sleeps (the monotonic clock stops then on Linux), and the
// monotonic clock, which a clock set back cannot stretch. Whichever says
// the time is up first closes the entries. The refusal, kept across
// restarts, is the time of day's, and never lasts longer from any time
// handed in than its own length.
class PinLock {
public:
    using Time = std::chrono::system_clock::time_point;
    using Steady = std::chrono::steady_clock::time_point;
    // One moment on both clocks.
    struct Now {
        Time wall;
        Steady steady;
    };
    static constexpr int wrong_pins_allowed = 5;
    static constexpr std::chrono::seconds refusal{60};

    PinLock(std::chrono::milliseconds unlock_for, WrongPins kept);

    bool unlocked() const { return unlocked_until_.has_value(); }
    // How long until the entries lock by themselves, at most unlock_for;
    // nothing while locked.
    std::optional<std::chrono::milliseconds> unlock_left(Now now) const;
    // Whole seconds left, rounded up, during which no PIN is taken; 0 when
    // one is.
    std::chrono::seconds refusal_left(Time now) const;

    void right_pin(Now now);
    // Each of these is true when it closed open entries.
    [[nodiscard]] bool wrong_pin(Time now);
    [[nodiscard]] bool lock();
    // When it closed open entries, the time of day at which the unlock ran
    // out: by the clock that said so first, which may be long before now
    // (a PC woken from sleep).
    [[nodiscard]] std::optional<Time> time_passed(Now now);

    const WrongPins& wrong_pins() const { return wrong_; }

private:
    struct Until {
        Time wall;
        Steady steady;
    };

    std::chrono::milliseconds unlock_for_;
    WrongPins wrong_;
    std::optional<Until> unlocked_until_;
};
