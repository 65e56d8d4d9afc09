#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// The scanner's codes for its units and modes, as the frames carry them.
inline constexpr std::string_view celsius_code = "00";
inline constexpr std::string_view fahrenheit_code = "01";
inline constexpr std::string_view surface_code = "00";
inline constexpr std::string_view body_code = "01";
inline constexpr std::string_view counter_code = "02";

// The unit texts appended to stored temperatures.
inline constexpr std::string_view celsius_unit_text = "\u00B0C";
inline constexpr std::string_view fahrenheit_unit_text = "\u00B0F";

// What the console believes about the scanner's configuration.
struct DeviceSettingsValues {
    std::string unit;  // celsius_code or fahrenheit_code; empty until known
    std::string mode;  // one of the mode codes; empty until known
    bool celsius = true;  // temperatures are shown and stored in Celsius
    std::string log_unit{celsius_unit_text};

    bool operator==(const DeviceSettingsValues&) const = default;
};

// The settings as one value behind one lock: written by the dialogs and the
// readers, whole changes at a time, the last writer winning, so a reader
// never sees the unit of one change with the unit text of another.
class DeviceSettings {
public:
    DeviceSettingsValues snapshot() const;
    void update(const std::function<void(DeviceSettingsValues&)>& change);

private:
    mutable std::mutex mutex_;
    DeviceSettingsValues values_;
};
