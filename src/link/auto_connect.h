#pragma once

#include <string>

#include <QObject>
#include <QString>
#include <QTimer>

#include "link/port_list.h"

#include "link/link_settings.h"

class DeviceLink;
class PortWatcher;

// Keeps an unattended console on its port: opens the remembered port as soon
// as it is listed at start-up, and after a serial failure opens it again with
// a new reader once it is back, unless reconnect=false. A dialog's command
// left waiting by the failure goes out on the new connection if it comes
// within command_wait_ms; otherwise its dialog shows the failure. Main thread only.
class AutoConnect : public QObject {
    Q_OBJECT
public:
    // An operator waits at the dialog for seconds, not minutes: a command
    // going out long after the press would surprise more than a "Fail".
    static constexpr int command_wait_ms = 10000;

    // Reads the settings file once, now.
    AutoConnect(DeviceLink& link, PortWatcher& watcher, QString settings_file = link_settings_file);

    // OK in the port dialog: remembers the port and starts the link on it at
    // once; until a reader has connected to it, it is opened once listed. An
    // empty name (nothing chosen yet) does nothing at all.
    void choose(const std::string& port_name);

    PortWatcher& watcher() const { return watcher_; }
    const DeviceLink& link() const { return link_; }
    // The port read from the settings file or chosen since; empty for none.
    const std::string& port() const { return settings_.port; }

private:
    void on_ports_listed(const std::vector<ListedPort>& ports);
    void on_reader_ended(const QString& port_name, bool connected);
    void watch_while_needed();

    DeviceLink& link_;
    PortWatcher& watcher_;
    QString settings_file_;
    LinkSettings settings_;
    // The port is wanted and no reader of ours has connected to it since.
    bool waiting_ = false;
    QTimer command_wait_;
};
