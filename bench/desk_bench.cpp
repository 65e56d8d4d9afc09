// The security desk's week workbook, as a table like kelvaro_bench's:
//   desk_bench
// 16a: the week's workbook of 20 consoles, 7 days of 3,000 readings each,
//      from a PostgreSQL server of its own, against the wall's count of the
//      same week alone (the one query both share).
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

#include "bench_support.h"
#include "desk/class_counts.h"
#include "desk/week_report.h"
#include "editions/edition_texts.h"
#include "pg_server.h"

using bench::format;
using bench::median;

namespace {

constexpr int runs = 3;
constexpr int consoles = 20;
constexpr int readings_per_day = 3000;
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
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
        bench::print_header();
        bench::print_row({"16a", "week workbook, 20 consoles × 7 days × 3,000 readings", ms(written),
                          "the wall's count of the same week", ms(counted), format("%.1f", written / counted),
                          "≤ 10 s", written <= 10'000 ? "yes" : "NO"});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
