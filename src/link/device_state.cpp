#include "link/device_state.h"

#include <utility>

void PendingCommand::queue_command(std::string hex_text)
{
    std::lock_guard lock(mutex_);
    rawdata_ = std::move(hex_text);
    w_flag_ = true;
}

void PendingCommand::raise_flag()
{
    std::lock_guard lock(mutex_);
    w_flag_ = true;
}

std::optional<std::string> PendingCommand::take()
{
    std::lock_guard lock(mutex_);
    if (!w_flag_) {
        return std::nullopt;
    }
    w_flag_ = false;
    return rawdata_;
}

std::string PendingCommand::rawdata() const
{
    std::lock_guard lock(mutex_);
    return rawdata_;
}

bool PendingCommand::w_flag() const
{
    std::lock_guard lock(mutex_);
    return w_flag_;
}

void CheckStates::clear_all()
{
    for (std::atomic<bool>* state :
         {&check_celsius, &check_fahrenheit, &check_surface, &check_body, &check_counter}) {
        state->store(false);
    }
}
