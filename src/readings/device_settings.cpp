#include "readings/device_settings.h"

#include <utility>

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
