#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>

#include "link/port_candidates.h"

// Lists the ports that open, again and again, on a thread of its own so that
// the probes never hold up the main thread. Create it on the main thread;
// its signal arrives there.
class PortWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int interval_ms = 500;

    explicit PortWatcher(OsKind os = current_os());
    ~PortWatcher() override;

    // The list of the last round; empty before the first.
    const QStringList& ports() const { return ports_; }

signals:
    // After every round, changed or not, so that a port that failed to open
    // is tried again while it is listed.
    void ports_listed(const QStringList& ports);

private:
    QThread thread_;
    QStringList ports_;
};
