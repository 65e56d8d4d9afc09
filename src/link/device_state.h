#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

// Which dialog asked for a command, so that a command that cannot be sent is
// reported in that dialog's status field. The connection's own read request
// belongs to no dialog.
enum class CommandKind { connection_read, read_configuration, write_configuration, scan_wifi, set_wifi, set_url };

struct Command {
    std::string hex_text;
    CommandKind kind = CommandKind::connection_read;
};

// The one-command slot between the dialogs (main thread) and the reader. It
// keeps the last command queued, and whether it still has to go out.
class PendingCommand {
public:
    // A newer command replaces one that has not gone out yet.
    void queue_command(std::string hex_text, CommandKind kind);
    // OK on the port already held: the last command goes out again at the
    // reader's next pass, whichever command that was.
    void send_last_again();
    // A connection has just opened: its read request goes out first. A
    // dialog's command still waiting from before stays and goes out at the
    // pass after, instead of being replaced.
    void connection_opened(std::string read_request);
    // Takes the next command and lowers the flag in one step, so a command
    // queued in between is neither lost nor sent twice. Empty when nothing
    // has to go out.
    std::optional<Command> take();
    // A taken command whose write failed waits again, unless a newer one came.
    void put_back(Command command);
    // Gives up a dialog's command that is still waiting, returning its kind;
    // empty when none waits.
    std::optional<CommandKind> drop_waiting();

private:
    mutable std::mutex mutex_;
    Command last_;
    bool waiting_ = false;  // last_ has not gone out since it was queued or asked for again
    std::optional<std::string> before_last_;  // the connection's read request, ahead of last_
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
