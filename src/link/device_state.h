#pragma once

#include <functional>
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

private:
    mutable std::mutex mutex_;
    std::string rawdata_;
    bool w_flag_ = false;
};

// The on/off values the device dialog's check boxes show.
struct CheckValues {
    bool celsius = false;
    bool fahrenheit = false;
    bool surface = false;
    bool body = false;
    bool counter = false;

    bool operator==(const CheckValues&) const = default;
};

// The five check states, changed together by the dialogs and the reader
// under one lock, so no one sees half of a change.
class CheckStates {
public:
    CheckValues snapshot() const;
    void update(const std::function<void(CheckValues&)>& change);
    void clear_all();

private:
    mutable std::mutex mutex_;
    CheckValues values_;
};
