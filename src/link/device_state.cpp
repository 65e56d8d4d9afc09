/*
 * Passes commands and check states between threads, each class under its own mutex. Taking a
 * command also records it as the last sent, before its write is known to have worked; put_back
 * then restores a dialog's command to the waiting slot.
 */
#include "link/device_state.h"

#include <utility>

void PendingCommand::queue_command(std::string hex_text, CommandKind kind)
{
    std::lock_guard lock(mutex_);
    waiting_ = Command{std::move(hex_text), kind};
}

void PendingCommand::repeat_last_sent()
{
    std::lock_guard lock(mutex_);
    // Stays false when nothing has been sent yet.
    repeat_ = last_sent_.has_value();
}

void PendingCommand::connection_opened(std::string read_request)
{
    std::lock_guard lock(mutex_);
    read_request_ = std::move(read_request);
    repeat_ = false;
}

std::optional<Command> PendingCommand::take()
{
    std::lock_guard lock(mutex_);
    std::optional<Command> next;
    if (read_request_) {
        next = Command{std::move(*read_request_), CommandKind::connection_read};
        read_request_.reset();
    } else if (waiting_) {
        next = std::move(waiting_);
        // A moved-from optional still holds a value, so without the reset an emptied command would
        // go out next.
        waiting_.reset();
    } else if (repeat_ && last_sent_) {
        next = *last_sent_;
        next->repeat = true;
    } else {
        return std::nullopt;
    }
    // Whatever was taken uses up the repeat, so a waiting command replaces it.
    repeat_ = false;
    last_sent_ = next;
    last_sent_->repeat = false;
    return next;
}

void PendingCommand::put_back(Command command)
{
    std::lock_guard lock(mutex_);
    if (!waiting_ && command.kind != CommandKind::connection_read && !command.repeat) {
        waiting_ = std::move(command);
    }
}

std::optional<CommandKind> PendingCommand::drop_waiting()
{
    std::lock_guard lock(mutex_);
    if (!waiting_) {
        return std::nullopt;
    }
    const CommandKind kind = waiting_->kind;
    waiting_.reset();
    return kind;
}

CheckValues CheckStates::snapshot() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

void CheckStates::update(const std::function<void(CheckValues&)>& change)
{
    std::lock_guard lock(mutex_);
    // Runs with the lock held: change must not call back into this object, as the mutex is not
    // recursive.
    change(values_);
}

void CheckStates::clear_all()
{
    update([](CheckValues& values) { values = {}; });
}
