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

CheckValues CheckStates::snapshot() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

void CheckStates::update(const std::function<void(CheckValues&)>& change)
{
    std::lock_guard lock(mutex_);
    change(values_);
}

void CheckStates::clear_all()
{
    update([](CheckValues& values) { values = {}; });
}
