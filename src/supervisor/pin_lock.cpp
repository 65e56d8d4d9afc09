/*
 * Holds two separate states: the unlock, as one deadline on each clock, and the run of wrong PINs
 * with the end of its refusal. right_pin starts the first and clears the second; wrong_pin adds to
 * the second and ends the first through lock. No clock is read here and wrong_pin does not ask
 * refusal_left, so a caller has to do so before it takes a PIN.
 */
#include "supervisor/pin_lock.h"

#include <algorithm>

PinLock::PinLock(std::chrono::milliseconds unlock_for, WrongPins kept)
    : unlock_for_(unlock_for), wrong_(kept)
{
}

std::optional<std::chrono::milliseconds> PinLock::unlock_left(Now now) const
{
    if (!unlocked_until_) {
        return std::nullopt;
    }
    // Rounded up: 0.4 ms left gives 1 ms, so 0 comes only once a deadline is reached.
    const auto left = std::min(std::chrono::ceil<std::chrono::milliseconds>(unlocked_until_->wall - now.wall),
                               std::chrono::ceil<std::chrono::milliseconds>(unlocked_until_->steady - now.steady));
    return std::clamp(left, std::chrono::milliseconds(0), unlock_for_);
}

std::chrono::seconds PinLock::refusal_left(Time now) const
{
    if (!wrong_.refused_until || now >= *wrong_.refused_until) {
        return std::chrono::seconds(0);
    }
    return std::min(std::chrono::ceil<std::chrono::seconds>(*wrong_.refused_until - now),
                    std::chrono::duration_cast<std::chrono::seconds>(refusal));
}

void PinLock::right_pin(Now now)
{
    wrong_ = {};
    unlocked_until_ = Until{now.wall + unlock_for_, now.steady + unlock_for_};
}

bool PinLock::wrong_pin(Time now)
{
    ++wrong_.in_a_row;
    if (wrong_.in_a_row >= wrong_pins_allowed) {
        wrong_.refused_until = now + refusal;
    }
    return lock();
}

bool PinLock::lock()
{
    const bool was_unlocked = unlocked();
    unlocked_until_.reset();
    return was_unlocked;
}

std::optional<PinLock::Time> PinLock::time_passed(Now now)
{
    if (!unlocked_until_ || (now.wall < unlocked_until_->wall && now.steady < unlocked_until_->steady)) {
        return std::nullopt;
    }
    // The monotonic clock's end, told in the time of day.
    const Time steady_end =
        now.wall - std::chrono::duration_cast<std::chrono::system_clock::duration>(now.steady - unlocked_until_->steady);
    // Opened at 10:00 for 5 minutes, slept after one and woken at 12:00: the wall clock gives
    // 10:05, the monotonic one 12:04, and 10:05 is told.
    const Time due = std::min(unlocked_until_->wall, steady_end);
    unlocked_until_.reset();
    return due;
}
