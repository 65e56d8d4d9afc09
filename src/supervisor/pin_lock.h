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
// A clock set back never stretches a wait: neither the unlock nor the
// refusal lasts longer from any time handed in than its own length.
class PinLock {
public:
    using Time = std::chrono::system_clock::time_point;
    static constexpr int wrong_pins_allowed = 5;
    static constexpr std::chrono::seconds refusal{60};

    PinLock(std::chrono::milliseconds unlock_for, WrongPins kept);

    bool unlocked() const { return unlocked_until_.has_value(); }
    // How long until the entries lock by themselves, at most unlock_for;
    // nothing while locked.
    std::optional<std::chrono::milliseconds> unlock_left(Time now) const;
    // Whole seconds left, rounded up, during which no PIN is taken; 0 when
    // one is.
    std::chrono::seconds refusal_left(Time now) const;

    void right_pin(Time now);
    // Each of these is true when it closed open entries.
    [[nodiscard]] bool wrong_pin(Time now);
    [[nodiscard]] bool lock();
    [[nodiscard]] bool time_passed(Time now);

    const WrongPins& wrong_pins() const { return wrong_; }

private:
    std::chrono::milliseconds unlock_for_;
    WrongPins wrong_;
    std::optional<Time> unlocked_until_;
};
