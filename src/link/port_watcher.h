#pragma once

#include <atomic>
#include <vector>

#include <QObject>
#include <QSet>

#include "link/port_list.h"
#include "readings/loop_thread.h"

// Lists the ports that open, at once and then every half second while anyone
// is interested, on a thread of its own so that the probes never hold up the
// main thread.
// Idle otherwise: every probe opens each free port for a moment, which other
// devices on the serial lines may notice. Create it on the main thread, which
// alone calls it; its signal arrives there.
class PortWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int interval_ms = 500;

    explicit PortWatcher(PortPlaces places = {});
    // Waits for a round under way to end.
    ~PortWatcher() override;

    // Listings run while at least one party is interested; a party's
    // interest ends when it is destroyed at the latest.
    void add_interest(const QObject* party);
    void remove_interest(const QObject* party);
    const PortPlaces& places() const { return places_; }

signals:
    // After every round, changed or not, so that a port that failed to open
    // is tried again while it is listed.
    void ports_listed(const std::vector<ListedPort>& ports);

private:
    void set_running(bool running);
    // The watcher's thread: a round as soon as it is asked to run, and again
    // half a second after each round while it still is.
    void watch();

    const PortPlaces places_;
    QSet<const QObject*> interested_;
    std::atomic<bool> running_ = false;
    LoopThread thread_;  // last, so that it starts once the rest is built
};
