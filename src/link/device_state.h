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

// The on/off values the device dialog's check boxes show.
struct CheckStates {
    std::atomic<bool> check_celsius{false};
    std::atomic<bool> check_fahrenheit{false};
    std::atomic<bool> check_surface{false};
    std::atomic<bool> check_body{false};
    std::atomic<bool> check_counter{false};

    void clear_all();
};
