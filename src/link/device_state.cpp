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

std::string DeviceSettings::unit() const
{
    std::lock_guard lock(mutex_);
    return unit_;
}

std::string DeviceSettings::mode() const
{
    std::lock_guard lock(mutex_);
    return mode_;
}

bool DeviceSettings::unit_flag() const
{
    std::lock_guard lock(mutex_);
    return unit_flag_;
}

std::string DeviceSettings::log_unit() const
{
    std::lock_guard lock(mutex_);
    return log_unit_;
}

void DeviceSettings::set_unit(std::string code)
{
    std::lock_guard lock(mutex_);
    unit_ = std::move(code);
}

void DeviceSettings::set_mode(std::string code)
{
    std::lock_guard lock(mutex_);
    mode_ = std::move(code);
}

void DeviceSettings::set_unit_flag(bool celsius)
{
    std::lock_guard lock(mutex_);
    unit_flag_ = celsius;
}

void DeviceSettings::set_log_unit(std::string text)
{
    std::lock_guard lock(mutex_);
    log_unit_ = std::move(text);
}

void CheckStates::clear_all()
{
    for (std::atomic<bool>* state :
         {&check_celsius, &check_fahrenheit, &check_surface, &check_body, &check_counter}) {
        state->store(false);
    }
}
