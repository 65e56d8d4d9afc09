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
// them for unlock_for; lock() closes them at once. After five wrong PINs in
// a row every further PIN is refused for a minute, and each wrong PIN after
// that earns another minute, until the right one comes.
class PinLock {
public:
    using Time = std::chrono::system_clock::time_point;
    static constexpr int wrong_pins_allowed = 5;
    static constexpr std::chrono::seconds refusal{60};

    PinLock(std::chrono::milliseconds unlock_for, WrongPins kept);

    bool unlocked(Time now) const;
    // When the entries lock by themselves; nothing while locked.
    std::optional<Time> unlocked_until() const { return unlocked_until_; }
    // Whole seconds left, rounded up, during which no PIN is taken; 0 when
    // one is.
    std::chrono::seconds refusal_left(Time now) const;

    void right_pin(Time now);
    void wrong_pin(Time now);
    void lock() { unlocked_until_.reset(); }

    const WrongPins& wrong_pins() const { return wrong_; }

private:
    std::chrono::milliseconds unlock_for_;
    WrongPins wrong_;
    std::optional<Time> unlocked_until_;
};
