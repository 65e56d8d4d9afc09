#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desk/desk_feed.h"
#include "desk/wall_state.h"

// Which alarms the desk has raised and which are acknowledged, so that each
// is raised once and only while unacknowledged, whatever order the site's
// answers come in after reconnects. Also finds the alarms the wall itself
// shows: a console gone offline, a scanner disconnected for a minute, for
// as long as it lasts, however long ago it began. Pure: handed the server's
// time.
class AlarmBook {
public:
    static constexpr std::chrono::seconds scanner_grace{60};

    // true when the alarm is to be raised now: neither raised nor acknowledged before.
    bool raise(const DeskAlarm& alarm);
    // true when the alarm was open here: the desk's windows close it.
    bool acknowledge(const std::string& key);

    bool is_open(const std::string& key) const { return open_.contains(key); }
    std::optional<DeskAlarm> open_alarm(const std::string& key) const;
    std::vector<std::string> open_keys() const;
    // The consoles with an open HIGH: their tiles are red.
    std::set<std::string> consoles_with_open_high() const;

    // The offline and scanner alarms the consoles' status calls for now,
    // neither raised nor known acknowledged here: the site says whether
    // another desk acknowledged one. time_text gives a moment's local time
    // as the alarm shows it.
    template <typename TimeText>
    std::vector<DeskAlarm> wall_alarms(const WallState& wall, ServerTime now, TimeText time_text) const;

    // An alarm's key for a moment: "<kind>:<console>:<ISO moment, UTC, ms>".
    static std::string moment_key(const char* kind, const std::string& console, ServerTime moment);

private:
    std::set<std::string> done_;  // raised or acknowledged, never raised again
    std::map<std::string, DeskAlarm> open_;
};

template <typename TimeText>
std::vector<DeskAlarm> AlarmBook::wall_alarms(const WallState& wall, ServerTime now, TimeText time_text) const
{
    std::vector<DeskAlarm> due;
    const auto wanted = [&](DeskAlarm::Kind kind, const char* word, const std::string& console, ServerTime at) {
        std::string key = moment_key(word, console, at);
        if (!done_.contains(key)) {
            due.push_back({kind, std::move(key), console, time_text(at), {}, {}});
        }
    };
    for (const std::string& console : wall.consoles()) {
        const std::optional<ConsoleStatus>& status = wall.status(console);
        if (!status) {
            continue;
        }
        const PresenceSpell spell = presence_at(status, now);
        if (spell.presence == Presence::offline && spell.since) {
            wanted(DeskAlarm::Kind::offline, "offline", console, *spell.since);
        } else if (spell.presence == Presence::online && status->link == ScannerLink::disconnected
                   && now - status->link_since >= scanner_grace) {
            wanted(DeskAlarm::Kind::scanner, "scanner", console, status->link_since);
        }
    }
    return due;
}
