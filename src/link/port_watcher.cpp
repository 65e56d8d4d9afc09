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

PortWatcher::PortWatcher(OsKind os)
{
    // The timer lives on the watcher's thread and goes with it.
    auto* timer = new QTimer;
    timer->setInterval(interval_ms);
    timer->moveToThread(&thread_);
    connect(timer, &QTimer::timeout, timer, [this, timer, os] {
        const QStringList ports = ports_that_open(os);
        QMetaObject::invokeMethod(this, [this, ports] {
            ports_ = ports;
            emit ports_listed(ports);
        }, Qt::QueuedConnection);
        timer->start();
    });
    connect(&thread_, &QThread::started, timer, [timer] { timer->start(); });
    connect(&thread_, &QThread::finished, timer, &QObject::deleteLater);
    timer->setSingleShot(true);
    thread_.start();
}

PortWatcher::~PortWatcher()
{
    thread_.quit();
    thread_.wait();
}
