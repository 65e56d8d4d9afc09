/*
 * Guards the settings with a non-recursive mutex, so change must not call snapshot() or update().
 */
#include "readings/device_settings.h"

DeviceSettingsValues DeviceSettings::snapshot() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

void DeviceSettings::update(const std::function<void(DeviceSettingsValues&)>& change)
{
    std::lock_guard lock(mutex_);
    change(values_);
}
