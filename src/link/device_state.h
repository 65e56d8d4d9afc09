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
    bool repeat = false;  // went out before; asked for again by OK on the port held
};

// The commands between the dialogs (main thread) and the reader: the read
// request of a connection just opened, a dialog's command not sent yet, and
// the command sent last, which OK on the port already held sends again.
// Only a command that never went out is carried to a new connection.
class PendingCommand {
public:
    // A newer command replaces one that has not gone out yet.
    void queue_command(std::string hex_text, CommandKind kind);
    // OK on the port already held: the command sent last, the read request or
    // a dialog's, goes out again at the reader's next pass, unless a dialog's
    // command is waiting to go out anyway.
    void repeat_last_sent();
    // A connection has just opened: its read request goes out first, then a
    // dialog's command that was queued and never went out. A repeat asked for
    // on the previous connection is given up.
    void connection_opened(std::string read_request);
    // Takes the next command to write, in one step, so a command queued in
    // between is neither lost nor sent twice. Empty when nothing has to go out.
    std::optional<Command> take();
    // A taken command whose write failed waits for the next connection, unless
    // a newer one came. Not a read request, as every connection sends its own,
    // nor a repeat, as the command had gone out before.
    void put_back(Command command);
    // Gives up a dialog's command that is still waiting, returning its kind;
    // empty when none waits.
    std::optional<CommandKind> drop_waiting();

private:
    mutable std::mutex mutex_;
    std::optional<std::string> read_request_;  // the new connection's, ahead of the rest
    std::optional<Command> waiting_;           // a dialog's command that has not gone out
    std::optional<Command> last_sent_;
    bool repeat_ = false;  // last_sent_ goes out again on this connection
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
