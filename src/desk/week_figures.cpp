#include "desk/week_figures.h"

#include <chrono>
#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr auto query_limit = 60s;

const char* const consoles_sql =
    "SELECT console FROM console_logins"
    " UNION SELECT console FROM readings WHERE taken_at >= $1::timestamptz AND taken_at < $2::timestamptz"
    " ORDER BY 1";

// A HIGH's alarm is acknowledged under its reading's identity.
const char* const highs_sql =
    "SELECT r.console, count(a.alarm_key), count(*) - count(a.alarm_key)"
    " FROM readings r LEFT JOIN alarm_acks a ON a.alarm_key = r.reading_id::text"
    " WHERE r.class = 'HIGH' AND r.taken_at >= $1::timestamptz AND r.taken_at < $2::timestamptz"
    " GROUP BY r.console";

// console_presence holds each UTC hour in which a console sent a
// heartbeat: the week's hours that are over and have no row are offline,
// on the server's clock, counted from the console's first heartbeat ever
// (never heard from: the whole week), so that a name first heard that week
// is not offline before it existed. The table is never pruned, so its
// first row is the name's first heartbeat.
const char* const offline_sql =
    "WITH hours AS ("
    "  SELECT h FROM generate_series(date_trunc('hour', $1::timestamptz, 'UTC'), $2::timestamptz,"
    "                                interval '1 hour') AS h"
    "  WHERE h >= $1::timestamptz AND h + interval '1 hour' <= least($2::timestamptz, now())),"
    " consoles AS (" "SELECT console FROM console_logins"
    "  UNION SELECT console FROM readings WHERE taken_at >= $1::timestamptz AND taken_at < $2::timestamptz)"
    " SELECT c.console,"
    "  (SELECT count(*) FROM hours WHERE (f.first IS NULL OR hours.h >= f.first) AND NOT EXISTS"
    "    (SELECT 1 FROM console_presence p WHERE p.console = c.console AND p.hour = hours.h)),"
    "  CASE WHEN f.first >= $1::timestamptz AND f.first < $2::timestamptz"
    "   THEN floor(extract(epoch FROM f.first))::bigint END"
    " FROM consoles c"
    " LEFT JOIN LATERAL (SELECT min(hour) AS first FROM console_presence p WHERE p.console = c.console) f ON true";

// By quarter hour since the epoch: every time zone's offset is a whole
// number of quarters, so each quarter falls in one local hour, whichever
// the clocks' changes that week.
const char* const quarters_sql =
    "SELECT console, floor(extract(epoch FROM taken_at) / 900)::bigint, count(*)"
    " FROM readings WHERE taken_at >= $1::timestamptz AND taken_at < $2::timestamptz"
    " GROUP BY 1, 2";

constexpr qint64 quarter_seconds = 900;

int number(const PGresult* result, int row, int column)
{
    return std::stoi(PQgetvalue(result, row, column));
}

class Snapshot {
public:
    Snapshot(PGconn* connection, const IsoWeek& week, const QTimeZone& zone, const StopRequested& stop,
             const std::function<void()>& step)
        : connection_(connection), stop_(stop), step_(step)
    {
        const auto [from, to] = week.span(zone);
        span_ = class_counts_parameters(from, to);
    }

    SiteResult run(const char* sql, const std::vector<std::string>& values)
    {
        SiteResult result = run_on_site(connection_, sql, values, query_limit, stop_);
        if (step_) {
            step_();
        }
        return result;
    }
    SiteResult run_over_week(const char* sql) { return run(sql, span_); }

private:
    PGconn* connection_;
    const StopRequested& stop_;
    const std::function<void()>& step_;
    std::vector<std::string> span_;
};

}  // namespace

std::vector<ConsoleWeek> week_figures(PGconn* connection, const IsoWeek& week, const QTimeZone& zone,
                                      const StopRequested& stop, const std::function<void()>& step)
{
    run_on_site(connection, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, query_limit, stop);
    Snapshot snapshot(connection, week, zone, stop, step);

    std::vector<ConsoleWeek> consoles;
    std::map<std::string, ConsoleWeek*> by_name;
    const SiteResult names = snapshot.run_over_week(consoles_sql);
    consoles.resize(static_cast<std::size_t>(PQntuples(names.get())));
    for (int row = 0; row < PQntuples(names.get()); ++row) {
        ConsoleWeek& console = consoles[static_cast<std::size_t>(row)];
        console.console = PQgetvalue(names.get(), row, 0);
        by_name[console.console] = &console;
    }
    const auto [from, to] = week.span(zone);
    const SiteResult counts = snapshot.run(class_counts_sql, class_counts_parameters(from, to));
    for (const auto& [name, day_counts] : read_class_counts(counts.get())) {
        by_name.at(name)->counts = day_counts;
    }
    const SiteResult highs = snapshot.run_over_week(highs_sql);
    for (int row = 0; row < PQntuples(highs.get()); ++row) {
        ConsoleWeek* console = by_name.at(PQgetvalue(highs.get(), row, 0));
        console->highs_acknowledged = number(highs.get(), row, 1);
        console->highs_open = number(highs.get(), row, 2);
    }
    const SiteResult offline = snapshot.run_over_week(offline_sql);
    for (int row = 0; row < PQntuples(offline.get()); ++row) {
        ConsoleWeek* console = by_name.at(PQgetvalue(offline.get(), row, 0));
        console->hours_offline = number(offline.get(), row, 1);
        if (!PQgetisnull(offline.get(), row, 2)) {
            console->new_since = QDateTime::fromSecsSinceEpoch(std::stoll(PQgetvalue(offline.get(), row, 2)), zone);
        }
    }
    const SiteResult quarters = snapshot.run_over_week(quarters_sql);
    const QDate monday = week.monday();
    for (int row = 0; row < PQntuples(quarters.get()); ++row) {
        const qint64 quarter = std::stoll(PQgetvalue(quarters.get(), row, 1));
        const QDateTime local = QDateTime::fromSecsSinceEpoch(quarter * quarter_seconds, zone);
        const auto day = static_cast<std::size_t>(monday.daysTo(local.date()));
        const auto hour = static_cast<std::size_t>(local.time().hour());
        by_name.at(PQgetvalue(quarters.get(), row, 0))->by_day_hour.at(day).at(hour) +=
            number(quarters.get(), row, 2);
    }
    run_on_site(connection, "COMMIT", {}, query_limit, stop);
    return consoles;
}
