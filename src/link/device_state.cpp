#include "link/device_state.h"

#include <utility>

void PendingCommand::queue_command(std::string hex_text, CommandKind kind)
{
    std::lock_guard lock(mutex_);
    last_ = {std::move(hex_text), kind};
    waiting_ = true;
}

void PendingCommand::send_last_again()
{
    std::lock_guard lock(mutex_);
    waiting_ = true;
}

void PendingCommand::connection_opened(std::string read_request)
{
    std::lock_guard lock(mutex_);
    if (waiting_ && last_.kind != CommandKind::connection_read) {
        before_last_ = std::move(read_request);
        return;
    }
    last_ = {std::move(read_request), CommandKind::connection_read};
    waiting_ = true;
}

std::optional<Command> PendingCommand::take()
{
    std::lock_guard lock(mutex_);
    if (before_last_) {
        Command first{std::move(*before_last_), CommandKind::connection_read};
        before_last_.reset();
        return first;
    }
    if (!waiting_) {
        return std::nullopt;
    }
    waiting_ = false;
    return last_;
}

void PendingCommand::put_back(Command command)
{
    std::lock_guard lock(mutex_);
    if (!waiting_) {
        last_ = std::move(command);
        waiting_ = true;
    }
}

std::optional<CommandKind> PendingCommand::drop_waiting()
{
    std::lock_guard lock(mutex_);
    before_last_.reset();
    if (!waiting_ || last_.kind == CommandKind::connection_read) {
        return std::nullopt;
    }
    waiting_ = false;
    return last_.kind;
}

CheckValues CheckStates::snapshot() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

void CheckStates::update(const std::function<void(CheckValues&)>& change)
{
    std::lock_guard lock(mutex_);
    change(values_);
}

void CheckStates::clear_all()
{
    update([](CheckValues& values) { values = {}; });
}
