#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

// The one-command slot between the dialogs (main thread) and the reader.
class PendingCommand {
public:
    // A newer command replaces one that has not gone out yet.
    void queue_command(std::string hex_text);
    // Sends the slot's command again at the reader's next pass.
    void raise_flag();
    // Takes the command and lowers the flag in one step, so a command queued
    // in between is neither lost nor sent twice. Empty when the flag is down.
    std::optional<std::string> take();

    std::string rawdata() const;
    bool w_flag() const;

private:
    mutable std::mutex mutex_;
    std::string rawdata_;
    bool w_flag_ = false;
};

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

// The on/off values the device dialog's check boxes show.
struct CheckStates {
    std::atomic<bool> check_celsius{false};
    std::atomic<bool> check_fahrenheit{false};
    std::atomic<bool> check_surface{false};
    std::atomic<bool> check_body{false};
    std::atomic<bool> check_counter{false};

    void clear_all();
};
