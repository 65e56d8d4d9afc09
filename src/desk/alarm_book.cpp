/*
 * Remembers alarms by key: raise and acknowledge both enter the key in done_, from which nothing
 * here removes it, while open_ holds the alarms raised and not yet acknowledged.
 */
#include "desk/alarm_book.h"

#include <QDateTime>
#include <QTimeZone>

bool AlarmBook::raise(const DeskAlarm& alarm)
{
    if (!done_.insert(alarm.key).second) {
        return false;
    }
    open_.emplace(alarm.key, alarm);
    return true;
}

bool AlarmBook::acknowledge(const std::string& key)
{
    // Entered even when the alarm was not raised here, so an acknowledgement that arrives first
    // keeps a later raise from opening it.
    done_.insert(key);
    return open_.erase(key) > 0;
}

std::optional<DeskAlarm> AlarmBook::open_alarm(const std::string& key) const
{
    const auto found = open_.find(key);
    if (found == open_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string> AlarmBook::open_keys() const
{
    std::vector<std::string> keys;
    for (const auto& [key, alarm] : open_) {
        keys.push_back(key);
    }
    return keys;
}

std::set<std::string> AlarmBook::consoles_with_open_high() const
{
    std::set<std::string> consoles;
    for (const auto& [key, alarm] : open_) {
        if (alarm.kind == DeskAlarm::Kind::high) {
            consoles.insert(alarm.console);
        }
    }
    return consoles;
}

std::string AlarmBook::moment_key(const char* kind, const std::string& console, ServerTime moment)
{
    // Anything finer than a millisecond is dropped, so the same moment yields the same key, which
    // is what done_ relies on.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
    const QString iso = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs);
    return std::string(kind) + ":" + console + ":" + iso.toStdString();
}
