#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QTimeZone>

#include <libpq-fe.h>

#include "desk/class_counts.h"
#include "desk/iso_week.h"
#include "site/site_server.h"

// One console's week at the site.
struct ConsoleWeek {
    std::string console;
    DayCounts counts;
    int highs_acknowledged = 0;
    int highs_open = 0;
    // The week's hours, over by now, in which it sent no heartbeat, from
    // its first heartbeat ever: a name first heard that week (a console
    // renamed or new) is not offline before it existed.
    int hours_offline = 0;
    // The hour of its first heartbeat ever, when it fell in the week.
    std::optional<QDateTime> new_since;
    // Readings per day (Monday first) and hour of the day, in the week's zone.
    std::array<std::array<int, 24>, 7> by_day_hour{};
};

// Every console known to the site (console_logins) or with a reading in the
// week, in name order, the week's days cut in zone. One read-only snapshot,
// so that the figures agree with each other; the class counts are the
// wall's own (class_counts.h).
// step is called after each query. Blocks: off the GUI thread only. Throws
// SiteServerError.
std::vector<ConsoleWeek> week_figures(PGconn* connection, const IsoWeek& week, const QTimeZone& zone,
                                      const StopRequested& stop, const std::function<void()>& step);

// How many times week_figures calls step.
inline constexpr int week_figures_steps = 5;
