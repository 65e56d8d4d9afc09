#pragma once

#include <string>

class PgServer;

// The desk's live lines: the real feed and the real desk window (offscreen
// is enough) against consoles played by another thread, each inserting as
// its own login with the forwarder's statements (insert, commit, then one
// notification).
struct LiveFigures {
    std::string tile_median, tile_p99;    // commit to the wall's tile counting it
    std::string alarm_median, alarm_p99;  // a HIGH's commit to its alarm window shown
    double tile_p99_ms = 0, alarm_p99_ms = 0;
    double longest_pause_ms = 0;          // the GUI thread's, under load
    double longest_pause_at_s = 0;        // when, from the run's start
    int pauses_over_50ms = 0;
    long long readings = 0, highs = 0;
    std::string load;                     // the machine's load average during the run
};

// seconds of 20 consoles at one reading a second, each minute a backlog of
// 200 from one of them; from a site of its own in database.
LiveFigures run_live(PgServer& server, const std::string& database, int seconds, int consoles);
// The same with one console alone, as the baseline.
LiveFigures run_alone(PgServer& server, const std::string& database, int seconds);

struct RestartFigures {
    int sent = 0;
    int lost = 0;
    int doubled = 0;
    double ms = 0;  // from the first HIGH to the last one raised
};

// highs HIGHs from one console while the server restarts `restarts` times.
RestartFigures run_restarts(PgServer& server, const std::string& database, int highs, int restarts);
