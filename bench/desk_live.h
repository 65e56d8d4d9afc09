#pragma once

#include <string>

class PgServer;

// The desk's live lines: the real feed and the real desk window (offscreen
// is enough) against consoles played by another thread, each inserting as
// its own login with the forwarder's statements (insert, commit; the site's
// trigger notifies).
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

struct UnannouncedFigures {
    int highs = 0, raised = 0;
    std::string median, p99;  // a HIGH's commit to its alarm window shown
    double p99_ms = 0;
};

// highs HIGHs, a few seconds apart, stored with no notification.
UnannouncedFigures run_unannounced(PgServer& server, const std::string& database, int highs);

struct FloodFigures {
    double longest_pause_ms = 0;  // the GUI thread's, during the flood
    double high_ms = 0;           // a HIGH stored half way, to its alarm window shown
    int dropped = 0;              // times the desk took its link for dead
};

// A gate login sends notifications on the acknowledgements' channel.
FloodFigures run_flood(PgServer& server, const std::string& database, int notifications);

struct RestartFigures {
    int sent = 0;
    int lost = 0;
    int doubled = 0;
    double ms = 0;  // from the first HIGH to the last one raised
};

// highs HIGHs from one console while the server restarts `restarts` times.
RestartFigures run_restarts(PgServer& server, const std::string& database, int highs, int restarts);
