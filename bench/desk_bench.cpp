// The security desk, as a table like kelvaro_bench's:
//   desk_bench [--seconds N]     N: the live run's length, 300 unless given
// 16a: the week's workbook of 20 consoles, 7 days of 3,000 readings each,
//      from a PostgreSQL server of its own, against the wall's count of the
//      same week alone (the one query both share);
// 16b: a desk catching up 10,000 readings of today it missed (20 consoles,
//      one in a hundred a HIGH no desk acknowledged), from its start to its
//      wall live, against the same with no reading missed;
// 16c-16e: 20 consoles at a reading a second each, a backlog of 200 every
//      minute, into the real desk window: commit to tile, a HIGH's commit to
//      its alarm window, the GUI thread's longest pause, against one console;
// 16f: 1,000 HIGHs across 3 restarts of the server, each raised once;
// 16g: HIGHs stored with no notification, raised by the desk's asking again;
// 16h: a gate login flooding 400,000 notifications: the GUI thread's longest
//      pause, and a HIGH stored during the flood.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "bench_support.h"
#include "desk_live.h"
#include "desk/class_counts.h"
#include "desk/desk_feed.h"
#include "desk/week_report.h"
#include "editions/edition_texts.h"
#include "pg_server.h"

using bench::format;
using bench::median;

namespace {

constexpr int runs = 3;
constexpr int consoles = 20;
constexpr int readings_per_day = 3000;
constexpr int missed = 10'000;
const IsoWeek week{2025, 50};

template <typename Step>
double median_ms(Step step)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double start = bench::monotonic_ms();
        step();
        times.push_back(bench::monotonic_ms() - start);
    }
    return median(times);
}

std::string ms(double value) { return format("%.1f ms", value); }

// Readings spread evenly over the week, a class in turn, one HIGH in four
// acknowledged, and every console online but for its first day.
void fill_week(PgServer& server)
{
    server.create_database("site");
    server.run_script("site", std::string(PACKAGING_DIR) + "/site/site_schema.sql");
    server.run_script("site", std::string(PACKAGING_DIR) + "/site/site_role.sql");
    const auto [from, to] = week.span();
    server.query("site", "SELECT kelvaro_month_partition($1)", {site_moment(from)});
    server.query("site", "SELECT kelvaro_month_partition($1)", {site_moment(to)});
    server.query("site",
                 "INSERT INTO console_logins SELECT 'gate_' || c, 'gate-' || lpad(c::text, 2, '0')"
                 " FROM generate_series(1, $1::int) c",
                 {std::to_string(consoles)});
    server.query("site",
                 "INSERT INTO readings (reading_id, console, taken_at, class, temperature, unit)"
                 " SELECT gen_random_uuid(), 'gate-' || lpad(c::text, 2, '0'),"
                 " $2::timestamptz + i * (interval '1 day' / $3::int),"
                 " (ARRAY['LOW', 'NORMAL', 'SLIGHT', 'HIGH'])[1 + i % 4], 36.5, 'C'"
                 " FROM generate_series(1, $1::int) c, generate_series(0, 7 * $3::int - 1) i",
                 {std::to_string(consoles), site_moment(from), std::to_string(readings_per_day)});
    server.query("site",
                 "INSERT INTO alarm_acks (alarm_key, console, desk)"
                 " SELECT reading_id::text, console, 'bench' FROM readings"
                 " WHERE class = 'HIGH' AND extract(minute FROM taken_at)::int % 4 = 0");
    server.query("site",
                 "INSERT INTO console_presence SELECT 'gate-' || lpad(c::text, 2, '0'), h"
                 " FROM generate_series(1, $1::int) c,"
                 " generate_series($2::timestamptz + interval '1 day', $3::timestamptz, interval '1 hour') h",
                 {std::to_string(consoles), site_moment(from), site_moment(to)});
    server.query("site", "ANALYZE");
}

// A site with consoles and no reading yet.
void make_site(PgServer& server, const std::string& database)
{
    server.create_database(database);
    server.run_script(database, std::string(PACKAGING_DIR) + "/site/site_schema.sql");
    server.run_script(database, std::string(PACKAGING_DIR) + "/site/site_role.sql");
    server.query(database, "SELECT kelvaro_month_partition(now())");
    server.query(database,
                 "INSERT INTO console_logins SELECT 'gate_' || c, 'gate-' || lpad(c::text, 2, '0')"
                 " FROM generate_series(1, $1::int) c",
                 {std::to_string(consoles)});
}

// The last few minutes' readings: today's, unless run just after midnight.
void add_missed_readings(PgServer& server, const std::string& database)
{
    server.query(database,
                 "INSERT INTO readings (reading_id, console, taken_at, class, temperature, unit, time, color)"
                 " SELECT gen_random_uuid(), 'gate-' || lpad((1 + i % $1::int)::text, 2, '0'),"
                 " now() - i * interval '20 ms', CASE WHEN i % 100 = 0 THEN 'HIGH' ELSE 'NORMAL' END, 38.5, 'C',"
                 " to_char(now(), 'HH24:MI:SS'), '#58ff42' FROM generate_series(1, $2::int) i",
                 {std::to_string(consoles), std::to_string(missed)});
    server.query(database, "ANALYZE");
}

struct CatchUp {
    double ms = 0;
    int today = 0;
    int alarms = 0;
};

// A desk started: until its wall is live.
CatchUp catch_up(const std::string& site)
{
    DeskFeed feed(site, "bench", std::chrono::seconds(10));
    CatchUp result;
    QObject::connect(&feed, &DeskFeed::alarmRaised, [&result](const DeskAlarm&) { ++result.alarms; });
    QEventLoop loop;
    QObject::connect(&feed, &DeskFeed::reachabilityChanged, &loop, [&loop](bool reachable) {
        if (reachable) {
            loop.quit();
        }
    });
    QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
    const double start = bench::monotonic_ms();
    feed.start();
    loop.exec();
    result.ms = bench::monotonic_ms() - start;
    QCoreApplication::processEvents();
    for (const TileState& tile : feed.tiles()) {
        result.today += tile.today.total;
    }
    return result;
}

double median_catch_up(const std::string& site, int today, int alarms)
{
    return median_ms([&] {
        const CatchUp run = catch_up(site);
        if (run.today != today || run.alarms != alarms) {
            throw std::runtime_error("the desk caught up " + std::to_string(run.today) + " readings and "
                                     + std::to_string(run.alarms) + " alarms");
        }
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The offscreen platform says of every alarm window that it cannot raise it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("This plugin does not support"))) {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
    });
    QApplication application(argc, argv);
    int seconds = 300;
    const QStringList arguments = application.arguments();
    if (const qsizetype at = arguments.indexOf("--seconds"); at > 0 && at + 1 < arguments.size()) {
        seconds = arguments[at + 1].toInt();
    }
    try {
        QTemporaryDir folder;
        PgServer server;
        fill_week(server);
        const std::string site = server.connection_string("site", "postgres");
        const auto [from, to] = week.span();
        const StopRequested never = [] { return false; };
        const SiteConnection connection = connect_to_site(site, std::chrono::seconds(10), never);
        const double counted = median_ms([&] { class_counts(connection.get(), from, to, never); });
        // The workbooks go to data_log there; the server, run as another
        // user, keeps its own working folder.
        QDir::setCurrent(folder.path());
        const double written = median_ms([&] {
            WeekReportJob job(site, "bench", week, english_texts(), [] { return false; });
            if (job.run([](long long, long long) {}) != WeekReportOutcome::written) {
                throw std::runtime_error(job.failure());
            }
        });
        QDir::setCurrent(QDir::tempPath());

        make_site(server, "live");
        const std::string live = server.connection_string("live", "postgres");
        const double nothing_missed = median_catch_up(live, 0, 0);
        add_missed_readings(server, "live");
        const double caught_up = median_catch_up(live, missed, missed / 100);

        const LiveFigures alone = run_alone(server, "alone", std::min(seconds, 60));
        const LiveFigures loaded = run_live(server, "wall", seconds, consoles);
        const RestartFigures restarts = run_restarts(server, "restarts", 1000, 3);
        const UnannouncedFigures unannounced = run_unannounced(server, "unannounced", std::max(10, seconds / 6));
        const FloodFigures flood = run_flood(server, "flood", 400'000);

        bench::print_header();
        bench::print_row({"16a", "week workbook, 20 consoles × 7 days × 3,000 readings", ms(written),
                          "the wall's count of the same week", ms(counted), format("%.1f", written / counted),
                          "≤ 10 s", written <= 10'000 ? "yes" : "NO"});
        bench::print_row({"16b", "desk catching up 10,000 readings (100 HIGHs raised)", ms(caught_up),
                          "the same, none missed", ms(nothing_missed), format("%.1f", caught_up / nothing_missed),
                          "≤ 3 s", caught_up <= 3'000 ? "yes" : "NO"});
        const std::string load = format("%.0f s, ", seconds) + format("%.0f readings", loaded.readings)
                                 + format(", %.0f HIGHs", loaded.highs) + ", load " + loaded.load;
        bench::print_row({"16c", "commit to tile updated, 20 consoles (" + load + "), median / p99",
                          loaded.tile_median + " / " + loaded.tile_p99, "one console alone, median / p99",
                          alone.tile_median + " / " + alone.tile_p99, "", "p99 ≤ 1 s",
                          loaded.tile_p99_ms <= 1000 ? "yes" : "NO"});
        bench::print_row({"16d", "a HIGH's commit to its alarm window shown, median / p99",
                          loaded.alarm_median + " / " + loaded.alarm_p99, "one console alone, median / p99",
                          alone.alarm_median + " / " + alone.alarm_p99, "", "p99 ≤ 1 s",
                          loaded.alarm_p99_ms <= 1000 ? "yes" : "NO"});
        bench::print_row({"16e", "the same: GUI thread's longest pause (at " + format("%.0f s", loaded.longest_pause_at_s)
                                     + format("; %.0f over 50 ms)", loaded.pauses_over_50ms),
                          ms(loaded.longest_pause_ms),
                          "one console alone", ms(alone.longest_pause_ms), "", "≤ 50 ms",
                          loaded.longest_pause_ms <= 50 ? "yes" : "NO"});
        bench::print_row({"16f", format("%.0f HIGHs across 3 server restarts: lost / raised twice", restarts.sent),
                          format("%.0f", restarts.lost) + " / " + format("%.0f", restarts.doubled),
                          "until the last raised", ms(restarts.ms), "", "0 / 0",
                          restarts.lost == 0 && restarts.doubled == 0 ? "yes" : "NO"});
        bench::print_row({"16g",
                          format("%.0f HIGHs stored with no notification to their alarm window, median / p99",
                                 unannounced.highs),
                          unannounced.median + " / " + unannounced.p99, "raised",
                          format("%.0f", unannounced.raised), "", "p99 ≤ 11 s",
                          unannounced.raised == unannounced.highs && unannounced.p99_ms <= 11'000 ? "yes" : "NO"});
        bench::print_row({"16h",
                          format("GUI thread's longest pause, a gate login flooding 400,000 notifications "
                                 "(link dropped %.0f times)", flood.dropped),
                          ms(flood.longest_pause_ms), "a HIGH stored during it, to its alarm window",
                          ms(flood.high_ms), "", "≤ 50 ms; ≤ 1 s",
                          flood.longest_pause_ms <= 50 && flood.high_ms <= 1000 && flood.dropped == 0 ? "yes"
                                                                                                     : "NO"});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
