#include "link/port_watcher.h"

#include <QTimer>

#include "link/serial_ports.h"

namespace {

QStringList qt_names(const std::vector<std::string>& names)
{
    QStringList list;
    for (const std::string& name : names) {
        list.append(QString::fromStdString(name));
    }
    return list;
}

// A system without known port names lists none.
QStringList ports_that_open(OsKind os)
{
    try {
        return qt_names(serial_ports(os));
    } catch (const UnsupportedPlatform&) {
        return {};
    }
}

}  // namespace

// The timer lives on the watcher's thread and goes with it. Each round starts
// the next one, so rounds never overlap however long the probes take.
PortWatcher::PortWatcher(OsKind os) : timer_(new QTimer)
{
    timer_->setInterval(interval_ms);
    timer_->setSingleShot(true);
    timer_->moveToThread(&thread_);
    connect(timer_, &QTimer::timeout, timer_, [this, os] {
        const QStringList ports = ports_that_open(os);
        QMetaObject::invokeMethod(this, [this, ports] { emit ports_listed(ports); }, Qt::QueuedConnection);
        if (running_) {
            timer_->start();
        }
    });
    connect(&thread_, &QThread::finished, timer_, &QObject::deleteLater);
    thread_.start();
}

PortWatcher::~PortWatcher()
{
    running_ = false;
    thread_.quit();
    thread_.wait();
}

void PortWatcher::add_interest(const QObject* party)
{
    if (!interested_.contains(party)) {
        interested_.insert(party);
        connect(party, &QObject::destroyed, this, [this, party] { remove_interest(party); });
    }
    set_running(true);
}

void PortWatcher::remove_interest(const QObject* party)
{
    if (interested_.remove(party)) {
        disconnect(party, &QObject::destroyed, this, nullptr);
    }
    set_running(!interested_.isEmpty());
}

void PortWatcher::set_running(bool running)
{
    if (running_.exchange(running) == running) {
        return;
    }
    // Queued by name, carrying nothing of ours across: the timer's own thread
    // starts or stops it, in the order of the changes. Only a change posts,
    // so a start always finds the timer stopped.
    QMetaObject::invokeMethod(timer_, running ? "start" : "stop", Qt::QueuedConnection);
}
