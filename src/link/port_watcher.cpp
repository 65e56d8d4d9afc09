#include "link/port_watcher.h"

#include <chrono>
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

// A plain thread joined by the destructor, rather than a QThread, so that
// its end is seen by the race detector too; nothing on it needs an event loop.
PortWatcher::PortWatcher(PortPlaces places) : places_(std::move(places)), thread_([this] { watch(); }) {}

PortWatcher::~PortWatcher() = default;

// Each round waits for the one before, so rounds never overlap however long
// the probes take. The first round starts at once: a dialog that has just
// opened waits for it. The listing goes to the main thread queued; it is
// dropped there if the watcher has gone meanwhile.
void PortWatcher::watch()
{
    const auto interval = std::chrono::milliseconds(interval_ms);
    for (;;) {
        if (!running_) {
            if (!thread_.wait()) {
                return;
            }
            continue;
        }
        const std::vector<ListedPort> ports = listing(places_);
        QMetaObject::invokeMethod(this, [this, ports] { emit ports_listed(ports); }, Qt::QueuedConnection);
        if (!thread_.wait_for(interval)) {
            return;
        }
    }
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

// A change wakes the thread: a start for its first round at once, a stop
// so that it waits for the next start, not for the interval.
void PortWatcher::set_running(bool running)
{
    if (running_.exchange(running) != running) {
        thread_.wake();
    }
}
