#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "desk/tile_state.h"

// An alarm the desk raises once: a HIGH reading, a console gone offline, or
// a console whose scanner stayed disconnected.
struct DeskAlarm {
    enum class Kind { high, offline, scanner };
    Kind kind = Kind::high;
    std::string key;          // as alarm_acks.alarm_key
    std::string console;
    // The reading's time text (its date text before it when not taken
    // today), or when it went offline / lost its scanner.
    std::string time;
    std::string temperature;  // HIGH only
    std::string person;       // HIGH only, the name when known, else empty
};
Q_DECLARE_METATYPE(DeskAlarm)

// The whole site live at the desk: a tile per console and the alarms, kept
// from the site's server through one connection that LISTENs, asks for
// everything after every (re)connect and again every 10 s for what a lost
// notification would hide, and notices a silently dead link within 20 s.
// Notifications only make it fast. Lives on the GUI thread and never blocks
// it: libpq runs non-blocking, driven by socket notifiers and timers.
class DeskFeed : public QObject {
    Q_OBJECT
public:
    // desk_connection: [site] desk=; desk_name: this desk, as alarm_acks and
    // the audit trail name it; heartbeat_period: the consoles' [site]
    // heartbeat_seconds, from which stale and offline follow.
    DeskFeed(std::string desk_connection, std::string desk_name, std::chrono::seconds heartbeat_period,
             QObject* parent = nullptr);
    ~DeskFeed() override;

    void start();
    // In console name order.
    const std::vector<TileState>& tiles() const;
    // Queued, non-blocking: alarm_acks and an audit row, then every desk hears of it.
    void acknowledge(const std::string& key, const std::string& comment);

signals:
    void tilesChanged();
    void reachabilityChanged(bool reachable, QDateTime unreachable_since);
    // Once per alarm, also across reconnects; after a restart, each alarm
    // still unacknowledged once more.
    void alarmRaised(DeskAlarm alarm);
    // By this or any other desk.
    void alarmAcknowledged(QString key);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
