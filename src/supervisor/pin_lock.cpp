#include "supervisor/pin_lock.h"

#include <algorithm>

PinLock::PinLock(std::chrono::milliseconds unlock_for, WrongPins kept)
    : unlock_for_(unlock_for), wrong_(kept)
{
}

std::optional<std::chrono::milliseconds> PinLock::unlock_left(Time now) const
{
    if (!unlocked_until_) {
        return std::nullopt;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*unlocked_until_ - now);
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

void PinLock::right_pin(Time now)
{
    wrong_ = {};
    unlocked_until_ = now + unlock_for_;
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

bool PinLock::time_passed(Time now)
{
    if (!unlocked_until_) {
        return false;
    }
    if (now >= *unlocked_until_) {
        return lock();
    }
    // The clock went back: the unlock ends no later than unlock_for from now.
    unlocked_until_ = std::min(*unlocked_until_, now + unlock_for_);
    return false;
}
