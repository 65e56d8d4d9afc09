#pragma once

#include <mutex>
#include <string>

// What the console believes about the scanner's configuration. Written by the
// dialogs and the reader, whole values at a time; the last writer wins.
class DeviceSettings {
public:
    std::string unit() const;
    std::string mode() const;
    bool unit_flag() const;  // true: shown and stored in Celsius, false: in Fahrenheit
    std::string log_unit() const;

    void set_unit(std::string code);
    void set_mode(std::string code);
    void set_unit_flag(bool celsius);
    void set_log_unit(std::string text);

private:
    mutable std::mutex mutex_;
    std::string unit_;
    std::string mode_;
    bool unit_flag_ = true;
    std::string log_unit_ = "°C";
};
