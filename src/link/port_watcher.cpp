#include "link/port_watcher.h"

#include <QTimer>

#include <utility>

namespace {

// A system without known port names lists none.
std::vector<ListedPort> listing(const PortPlaces& places)
{
    try {
        return ports_that_open(places);
    } catch (const UnsupportedPlatform&) {
        return {};
    }
}

}  // namespace

// The timer lives on the watcher's thread and goes with it. Each round starts
// the next one, so rounds never overlap however long the probes take.
PortWatcher::PortWatcher(PortPlaces places) : places_(std::move(places)), timer_(new QTimer)
{
    timer_->setSingleShot(true);
    timer_->moveToThread(&thread_);
    connect(timer_, &QTimer::timeout, timer_, [this] {
        const std::vector<ListedPort> ports = listing(places_);
        QMetaObject::invokeMethod(this, [this, ports] { emit ports_listed(ports); }, Qt::QueuedConnection);
        if (running_) {
            timer_->start(interval_ms);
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
    // so a start always finds the timer stopped. The first round starts at
    // once: a dialog that has just opened waits for it.
    if (running) {
        QMetaObject::invokeMethod(timer_, "start", Qt::QueuedConnection, Q_ARG(int, 0));
    } else {
        QMetaObject::invokeMethod(timer_, "stop", Qt::QueuedConnection);
    }
}
