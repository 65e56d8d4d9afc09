#pragma once

#include <string>

#include <QObject>
#include <QString>
#include <QStringList>

#include "link/link_settings.h"

class DeviceLink;
class PortWatcher;

// Keeps an unattended console on its port: opens the remembered port as soon
// as it is listed at start-up, and after a serial failure opens it again with
// a new reader once it is back, unless reconnect=false. Main thread only.
class AutoConnect : public QObject {
    Q_OBJECT
public:
    // Reads the settings file once, now.
    AutoConnect(DeviceLink& link, PortWatcher& watcher, QString settings_file = link_settings_file);

    // OK in the port dialog: remembers the port and starts the link on it at
    // once; until a reader has connected to it, it is opened once listed.
    void choose(const std::string& port_name);

    PortWatcher& watcher() { return watcher_; }
    // The port read from the settings file or chosen since; empty for none.
    const std::string& port() const { return settings_.port; }

private:
    void on_ports_listed(const QStringList& ports);
    void on_reader_ended(const QString& port_name, bool connected);
    void watch_while_needed();

    DeviceLink& link_;
    PortWatcher& watcher_;
    QString settings_file_;
    LinkSettings settings_;
    // The port is wanted and no reader of ours has connected to it since.
    bool waiting_ = false;
};
