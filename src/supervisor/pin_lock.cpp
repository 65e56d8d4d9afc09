#include "supervisor/pin_lock.h"

PinLock::PinLock(std::chrono::milliseconds unlock_for, WrongPins kept)
    : unlock_for_(unlock_for), wrong_(kept)
{
}

bool PinLock::unlocked(Time now) const
{
    return unlocked_until_ && now < *unlocked_until_;
}

std::chrono::seconds PinLock::refusal_left(Time now) const
{
    if (!wrong_.refused_until || now >= *wrong_.refused_until) {
        return std::chrono::seconds(0);
    }
    return std::chrono::ceil<std::chrono::seconds>(*wrong_.refused_until - now);
}

void PinLock::right_pin(Time now)
{
    wrong_ = {};
    unlocked_until_ = now + unlock_for_;
}

void PinLock::wrong_pin(Time now)
{
    unlocked_until_.reset();
    ++wrong_.in_a_row;
    if (wrong_.in_a_row >= wrong_pins_allowed) {
        wrong_.refused_until = now + refusal;
    }
}
