#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desk/tile_state.h"

// A moment on the site server's clock.
using ServerTime = std::chrono::system_clock::time_point;

// A console's row of console_status, every moment the server's.
struct ConsoleStatus {
    ServerTime last_seen;
    ScannerLink link = ScannerLink::none;
    ServerTime link_since;
    int waiting = 0;
    std::optional<ServerTime> stopped_at;
    ServerTime online_since;
    std::chrono::seconds period{10};  // the console's heartbeat, 1 s to an hour
    // The console's clock minus the server's, when measured.
    std::optional<std::chrono::milliseconds> clock_offset;
};

// The heartbeat periods a console may have; one read beyond them is taken as the bound.
inline constexpr std::chrono::seconds shortest_period{1};
inline constexpr std::chrono::seconds longest_period{3600};
// A console's clock further off than this is shown on its tile.
inline constexpr std::chrono::minutes clock_shown_beyond{2};

// A console's presence and since when, on the server's clock: online while
// its heartbeat comes; stale after 3 periods without one; offline after 6,
// and before its first heartbeat ever; stopped at once after a clean stop.
struct PresenceSpell {
    Presence presence = Presence::offline;
    std::optional<ServerTime> since;  // unknown before the first heartbeat
};
PresenceSpell presence_at(const std::optional<ConsoleStatus>& status, ServerTime now);

// The wall's tiles, one per console in name order, from what the site last
// said. Pure: handed the server's time.
class WallState {
public:
    // The consoles of console_logins; the others' rows are forgotten.
    void set_consoles(std::vector<std::string> consoles);
    void set_status(const std::string& console, const ConsoleStatus& status);
    void set_last(const std::string& console, std::optional<LastReading> last);
    // Today's counts of every console; a console absent has none.
    void set_counts(const std::map<std::string, DayCounts>& counts);
    void set_high_open(const std::set<std::string>& consoles) { high_open_ = consoles; }

    const std::vector<std::string>& consoles() const { return consoles_; }
    const std::optional<ConsoleStatus>& status(const std::string& console) const;
    std::vector<TileState> tiles(ServerTime now) const;

private:
    struct Console {
        std::optional<ConsoleStatus> status;
        std::optional<LastReading> last;
        DayCounts today;
    };
    std::vector<std::string> consoles_;
    std::map<std::string, Console> known_;
    std::set<std::string> high_open_;
};
