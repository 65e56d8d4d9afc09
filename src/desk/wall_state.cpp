/*
 * Keeps what was last reported of each console and makes the wall's tiles from it on request. The
 * setters store statuses, last readings, counts and open alarms independently, keyed by console
 * name, while set_consoles decides which consoles get a tile. Presence is not stored: tiles works
 * it out through presence_at from the time it is handed, so a console turns stale or offline
 * without any new report.
 */
#include "desk/wall_state.h"

#include <algorithm>

#include <QDateTime>

namespace {

constexpr int stale_periods = 3;
constexpr int offline_periods = 6;

// At the minute, as the tile's times are: the date before it when not today.
std::string minute_text(ServerTime moment, ServerTime now)
{
    const auto local = [](ServerTime at) {
        // Without a zone given, Qt takes this computer's local time, so "today" below is the local
        // date.
        return QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
    };
    const QDateTime at = local(moment);
    const bool today = at.date() == local(now).date();
    return at.toString(today ? QStringLiteral("HH:mm") : QStringLiteral("dd-MM HH:mm")).toStdString();
}

}  // namespace

PresenceSpell presence_at(const std::optional<ConsoleStatus>& status, ServerTime now)
{
    if (!status) {
        return {};
    }
    // Tested before the silence, so that a console that stopped cleanly does not turn stale or
    // offline later.
    if (status->stopped_at) {
        return {Presence::stopped, status->stopped_at};
    }
    const auto silent = now - status->last_seen;
    // The longer limit goes first, as it also meets the shorter one. With a period of 10 s, a
    // console is online below 30 s of silence, stale from 30 s and offline from 60 s; both spells
    // count from the last heartbeat, not from the moment the limit was passed.
    if (silent >= offline_periods * status->period) {
        return {Presence::offline, status->last_seen};
    }
    if (silent >= stale_periods * status->period) {
        return {Presence::stale, status->last_seen};
    }
    return {Presence::online, status->online_since};
}

void WallState::set_consoles(std::vector<std::string> consoles)
{
    // Sorting serves three ends: unique removes only neighbouring duplicates, the binary search
    // below needs the order, and tiles come out by name.
    std::sort(consoles.begin(), consoles.end());
    consoles.erase(std::unique(consoles.begin(), consoles.end()), consoles.end());
    consoles_ = std::move(consoles);
    std::erase_if(known_, [this](const auto& entry) {
        return !std::binary_search(consoles_.begin(), consoles_.end(), entry.first);
    });
}

// A period read beyond the bounds (a login may write anything there) would
// keep its console online for ever, or overflow the comparisons.
void WallState::set_status(const std::string& console, const ConsoleStatus& status)
{
    // A console not yet listed gets an entry too, but no tile until set_consoles names it. The
    // bounds are applied to the kept copy, before presence_at multiplies the period.
    ConsoleStatus& kept = known_[console].status.emplace(status);
    kept.period = std::clamp(kept.period, shortest_period, longest_period);
}

void WallState::set_last(const std::string& console, std::optional<LastReading> last)
{
    known_[console].last = std::move(last);
}

void WallState::set_counts(const std::map<std::string, DayCounts>& counts)
{
    // Cleared first, because a console without readings is absent from counts and would otherwise
    // keep its old figures.
    for (auto& [console, known] : known_) {
        known.today = {};
    }
    for (const auto& [console, today] : counts) {
        known_[console].today = today;
    }
}

const std::optional<ConsoleStatus>& WallState::status(const std::string& console) const
{
    // Static, so that the reference returned for an unknown console stays valid after the call.
    static const std::optional<ConsoleStatus> none;
    const auto found = known_.find(console);
    return found != known_.end() ? found->second.status : none;
}

std::vector<TileState> WallState::tiles(ServerTime now) const
{
    std::vector<TileState> tiles;
    tiles.reserve(consoles_.size());
    for (const std::string& console : consoles_) {
        TileState tile;
        tile.console = console;
        const auto found = known_.find(console);
        if (found != known_.end()) {
            const Console& known = found->second;
            const PresenceSpell spell = presence_at(known.status, now);
            tile.presence = spell.presence;
            if (spell.since) {
                // A since later than now gives 0, not a negative duration.
                tile.since = std::max(std::chrono::seconds(0),
                                      std::chrono::duration_cast<std::chrono::seconds>(now - *spell.since));
            }
            if (known.status) {
                tile.link = known.status->link;
                tile.waiting = known.status->waiting;
                if (spell.presence == Presence::stopped) {
                    // The spell's since is set here: presence_at returns stopped only together
                    // with stopped_at.
                    tile.stopped_at = minute_text(*spell.since, now);
                }
                const auto offset = known.status->clock_offset;
                // Compared by size, so clocks behind count as well; exactly 2 minutes is not
                // shown. The tile gets the offset with its sign.
                if (offset && std::chrono::abs(*offset) > clock_shown_beyond) {
                    tile.clock_offset = offset;
                }
            }
            tile.last = known.last;
            tile.today = known.today;
        }
        // Set outside the block above, so an open HIGH shows even on a console with nothing else
        // known.
        tile.high_open = high_open_.contains(console);
        tiles.push_back(std::move(tile));
    }
    return tiles;
}
