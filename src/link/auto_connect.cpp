#include "link/auto_connect.h"

#include <utility>

#include "link/device_link.h"
#include "link/port_watcher.h"

AutoConnect::AutoConnect(DeviceLink& link, PortWatcher& watcher, QString settings_file)
    : link_(link), watcher_(watcher), settings_file_(std::move(settings_file)),
      settings_(read_link_settings(settings_file_)), waiting_(!settings_.port.empty())
{
    connect(&watcher_, &PortWatcher::ports_listed, this, &AutoConnect::on_ports_listed);
    connect(&link_, &DeviceLink::reader_ended, this, &AutoConnect::on_reader_ended);
    command_wait_.setSingleShot(true);
    command_wait_.setInterval(command_wait_ms);
    connect(&command_wait_, &QTimer::timeout, this, [this] {
        if (!link_.connected_to_any()) {
            link_.fail_waiting_command();
        }
    });
    watch_while_needed();
}

// Ports are listed for this only while the port is wanted and no reader of
// ours is on it.
void AutoConnect::watch_while_needed()
{
    if (waiting_ && !link_.holds(settings_.port)) {
        watcher_.add_interest(this);
    } else {
        watcher_.remove_interest(this);
    }
}

void AutoConnect::choose(const std::string& port_name)
{
    if (port_name.empty()) {
        return;
    }
    settings_.port = port_name;
    remember_port(settings_file_, port_name);
    waiting_ = true;
    link_.start(port_name);
    watch_while_needed();
}

// A reader still opening or reading the port is never doubled; one whose open
// failed (the port busy for a moment) is tried again at the next listing.
void AutoConnect::on_ports_listed(const std::vector<ListedPort>& ports)
{
    if (waiting_ && lists(ports, settings_.port) && !link_.holds(settings_.port)) {
        link_.start(settings_.port);
        watch_while_needed();
    }
}

void AutoConnect::on_reader_ended(const QString& port_name, bool connected)
{
    if (connected && port_name.toStdString() == settings_.port) {
        waiting_ = settings_.reconnect;
    }
    watch_while_needed();
    if (waiting_ && connected) {
        command_wait_.start();
    } else if (!waiting_ && link_.held_ports().empty()) {
        link_.fail_waiting_command();
    }
}
