#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    // The week's hours, over by now, in which it sent no heartbeat.
    int hours_offline = 0;
    // Readings per day (Monday first) and hour of the day, local time.
    std::array<std::array<int, 24>, 7> by_day_hour{};
    // The cases of the week's HIGHs: those closed by the week's end, by
    // outcome in the order of case_outcomes; those still open then; and the
    // median minutes from the HIGH to the outcome of the closed ones.
    std::array<int, 6> cases_closed{};
    int cases_still_open = 0;
    std::optional<double> median_minutes_to_outcome;
};

// The outcomes a case is closed with, as the site keeps them.
inline constexpr std::array<const char*, 6> case_outcomes{
    "cleared_by_retest", "cleared_by_clinical", "sent_home", "referred", "admitted_by_supervisor",
    "left_before_retest"};

// Every console known to the site (console_logins) or with a reading in the
// week, in name order. A site without its cases table counts no case. One
// read-only snapshot, so that the figures agree
// with each other; the class counts are the wall's own (class_counts.h).
// step is called after each query. Blocks: off the GUI thread only. Throws
// SiteServerError.
std::vector<ConsoleWeek> week_figures(PGconn* connection, const IsoWeek& week, const StopRequested& stop,
                                      const std::function<void()>& step);

// How many times week_figures calls step.
inline constexpr int week_figures_steps = 7;
