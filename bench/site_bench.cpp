/*
 * Measures how readings travel from console stores to a PostgreSQL site, and prints one row per
 * benchmark with its limit and a yes or NO. site_benchmarks runs the benchmarks one after another
 * on a single server, each in its own database, so a count of readings there belongs to that
 * benchmark alone. The lag and catch-up run real sites inside this process, set up by entering
 * each console's folder, which changes the directory of the whole process and so comes before any
 * writer thread starts. The bursts run in child processes instead. A result over its limit is
 * still printed.
 */
#include "site_bench.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "pg_server.h"
#include "readings/local_clock.h"
#include "readings/reading_identity.h"
#include "readings/store.h"
#include "site/site_start.h"
#include "site_idle_watch.h"

namespace fs = std::filesystem;
using bench::format;
using bench::values_of;

namespace {

// The printed labels, and the i % 20 in month_dropped, spell these figures out as fixed text, so a
// change here needs the same change there.
constexpr int consoles = 20;
constexpr int readings_per_second = 10;
constexpr int lag_seconds = 30;
constexpr long catch_up_readings = 100'000;
constexpr int burst_rounds = 4;
constexpr long month_rows = 1'000'000;
const std::string password = "bench-gate-3Qv";

// The site as its administrator sets it up: the shipped schema and roles,
// and one login per console in kelvaro_console, tied to its console, so
// that every reading passes the row-level security policies. Returns the
// connection string of console c's login, without its password (in
// PGPASSWORD, as a console keeps it out of kelvaro.ini).
std::function<std::string(int)> secured_site(const PgServer& server, const std::string& database)
{
    // The logins below join kelvaro_console, and CREATE ROLE fails when that role does not exist,
    // so the scripts come first.
    server.create_database(database);
    server.run_script(database, std::string(PACKAGING_DIR) + "/site/site_schema.sql");
    server.run_script(database, std::string(PACKAGING_DIR) + "/site/site_role.sql");
    for (int c = 0; c < consoles; ++c) {
        // Roles belong to the whole server, not to one database. The database's name in the login
        // keeps bench_lag_1 and bench_catch_up_1 apart.
        const std::string login = database + "_" + std::to_string(c);
        server.query("postgres", "CREATE ROLE " + login + " LOGIN PASSWORD '" + password
                                     + "' IN ROLE kelvaro_console");
        // The name given here must be the one in that console's kelvaro.ini.
        server.query(database, "INSERT INTO console_logins VALUES ($1, $2)", {login, "gate-" + std::to_string(c)});
    }
    // libpq reads this variable for the whole process, so one password shared by all logins serves
    // every console at once.
    setenv("PGPASSWORD", password.c_str(), 1);
    // The server is held by reference and must outlive the returned function; the database name is
    // copied.
    return [&server, database](int c) {
        return server.connection_string(database, database + "_" + std::to_string(c));
    };
}

// A console's folder: its store, in write-ahead mode as the console sets
// it, and a kelvaro.ini naming the site.
fs::path console_folder(const fs::path& folder, const std::string& name, const std::string& site)
{
    // The folder may exist already: catch_up fills its store first and expects those rows to be
    // kept.
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // site reads it.
    std::ofstream(folder / "kelvaro.ini") << "[site]\ndatabase=" << site << "\nconsole=" << name << "\n";
    const auto previous = fs::current_path();
    fs::current_path(folder);
    database_creation();
    write_ahead_journal_setting();
    fs::current_path(previous);
    return folder;
}

// Turns a missing site into an exception, so callers hold one that is never null. It must not run
// beside other threads that use relative paths.
std::unique_ptr<Site> start_in(const fs::path& folder, SiteStateListener* listener)
{
    const auto previous = fs::current_path();
    fs::current_path(folder);
    std::unique_ptr<Site> site = start_site(listener, std::nullopt);
    fs::current_path(previous);
    if (!site) {
        throw std::runtime_error("no site in " + folder.string());
    }
    return site;
}

// Records like the store does (one insertion, committed with a full sync),
// but on a file named by its path, so that twenty consoles share a process.
class Recorder {
public:
    explicit Recorder(const fs::path& folder)
    {
        // Without the create flag, the store must exist already, so console_folder comes before
        // any Recorder.
        sqlite3_open_v2((folder / database_file_name).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        // The site started in this folder uses the store too; an insertion waits up to five
        // seconds for a lock instead of failing at once.
        sqlite3_busy_timeout(db_, 5000);
        // This setting belongs to the connection, not to the file, so it has to be made here.
        sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, "INSERT INTO device_data VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &insert_, nullptr);
    }
    ~Recorder()
    {
        // The statement goes first, as sqlite3_close refuses a connection that still has one.
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    void record(const ClockReading& now)
    {
        const std::array<std::string, 10> cells{
            "GUEST", "NAME", "CONTACT", "36.6°C", "NORMAL", now.time_text, now.date_text, "#58ff42",
            random_reading_id(),
            taken_at_text(now.date_text, now.time_text, Offset::now).value_or(taken_at_now())};
        for (int column = 0; column < 10; ++column) {
            // SQLite numbers parameters from 1, so cell 0 goes to parameter 1.
            sqlite3_bind_text(insert_, column + 1, cells[column].c_str(), -1, SQLITE_TRANSIENT);
        }
        const int result = sqlite3_step(insert_);
        // Resetting makes the statement ready for the next reading, even after a failure; the
        // result was kept beforehand.
        sqlite3_reset(insert_);
        if (result != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

// Nearest rank in a sorted copy, so the caller's order stays. With 6,000 values, 0.99 gives 5999 ×
// 0.99 + 0.5 = 5939.51, hence index 5939; 0.5 gives index 3000. The values must not be empty.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values.at(index);
}

void lag(const PgServer& server, const fs::path& root)
{
    const auto site = secured_site(server, "bench_lag");
    // 10 readings a second for 30 seconds make 300 per console, 6,000 in all.
    constexpr int per_console = readings_per_second * lag_seconds;
    // When each reading's insertion began, by console and its place among
    // the console's readings; the lag counts the insertion itself too.
    std::vector<std::vector<std::atomic<double>>> started(consoles);
    std::vector<std::unique_ptr<Site>> sites;
    std::vector<fs::path> folders;
    for (int c = 0; c < consoles; ++c) {
        // Atomics cannot be moved, so each inner vector is made at its full size and moved in
        // whole. Writers store into it while the polling loop reads.
        started[c] = std::vector<std::atomic<double>>(per_console);
        folders.push_back(console_folder(root / ("lag_" + std::to_string(c)), "gate-" + std::to_string(c), site(c)));
        sites.push_back(start_in(folders.back(), nullptr));
    }
    // Half a second's lead lets the threads open their stores before the first reading is due.
    const double begin = bench::monotonic_ms() + 500;
    std::vector<std::thread> writers;
    for (int c = 0; c < consoles; ++c) {
        writers.emplace_back([&, c] {
            Recorder recorder(folders[c]);
            // The consoles' readings spread over each tenth of a second.
            const double offset = 100.0 * c / consoles;
            for (int i = 0; i < per_console; ++i) {
                // Reckoned from the common start, not from the previous reading, so a slow
                // insertion does not shift the later ones. Console 5's reading 3 is due at 25 +
                // 300 = 325 ms.
                const double due = begin + offset + 1000.0 * i / readings_per_second;
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(due - bench::monotonic_ms()));
                // Set before the insertion, so the time is there before the site can count the
                // reading.
                started[c][i] = bench::monotonic_ms();
                recorder.record(read_local_clock());
            }
        });
    }
    // Readings reach the site in each console's order, once each, so a
    // console's count there says which have arrived. Polled every 10 ms:
    // the figures include up to 10 ms of polling.
    std::vector<double> lags;
    std::vector<long> seen(consoles, 0);
    // The 30 seconds of recording, then 60 more for stragglers; after that the count below fails
    // the run.
    const double give_up = begin + (lag_seconds + 60) * 1000.0;
    while (lags.size() < static_cast<std::size_t>(consoles * per_console) && bench::monotonic_ms() < give_up) {
        const auto rows = server.query("bench_lag", "SELECT console, count(*) FROM readings GROUP BY console");
        const double now = bench::monotonic_ms();
        for (const std::string& row : rows) {
            const auto bar = row.find('|');
            // "gate-" takes five characters: in "gate-12|57" the bar is at 7, which gives console
            // 12 and count 57.
            const int c = std::stoi(row.substr(5, bar - 5));
            const long highest = std::stol(row.substr(bar + 1));
            // A count that rises from 3 to 5 adds the lags of readings 4 and 5, kept at indexes 3
            // and 4.
            for (long id = seen[c] + 1; id <= highest; ++id) {
                lags.push_back(now - started[c][id - 1].load());
            }
            seen[c] = std::max(seen[c], highest);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // The sites stop only after the writers have been joined, and before the figures are worked
    // out.
    sites.clear();
    if (lags.size() != static_cast<std::size_t>(consoles * per_console)) {
        throw std::runtime_error("not every reading reached the site");
    }
    const double p99 = percentile(lags, 0.99);
    bench::print_row({"7", "site: lag local commit → site, 20 consoles × 10 readings/s, p99",
                      bench::format("%.1f ms", p99), "median lag", bench::format("%.1f ms", percentile(lags, 0.5)),
                      bench::format("%.2f", p99 / percentile(lags, 0.5)), "≤ 1000 ms", p99 <= 1000 ? "yes" : "NO"});
}

void catch_up(const PgServer& server, const fs::path& root)
{
    // Login 1 is the one tied to gate-1, the name this console's folder gets below.
    const std::string site = secured_site(server, "bench_catch_up")(1);
    // The generated history's months (early 2000), made by the site's owner:
    // a console makes only those near now.
    server.query("bench_catch_up", "SELECT kelvaro_month_partition(m) FROM generate_series("
                                   "timestamptz '2000-01-01', '2000-07-01', interval '1 month') m");
    const fs::path folder = root / "catch_up";
    fs::create_directories(folder);
    bench::fill_store(folder, bench::GeneratedRows(catch_up_readings, 0, read_local_clock().date_text));
    console_folder(folder, "gate-1", site);
    // Set up for the first time, the outbox takes every stored row: the
    // readings a site gets once its server is back.
    IdleWatch watch;
    const double start = bench::monotonic_ms();
    // The watch is declared before the site and so outlives it. Once this returns, the waiting
    // rows count as queued.
    const std::unique_ptr<Site> forwarding = start_in(folder, &watch);
    const double queued = bench::monotonic_ms();
    watch.wait_until_idle();
    const double done = bench::monotonic_ms();
    // Idle alone does not prove arrival, so the site's own count must match before any time is
    // printed.
    if (server.query("bench_catch_up", "SELECT count(*) FROM readings").at(0) != std::to_string(catch_up_readings)) {
        throw std::runtime_error("catch-up incomplete");
    }
    // Only the forwarding is held to the limit, not the queuing: 8 s would be 12,500 readings/s
    // and pass.
    const double seconds = (done - queued) / 1000;
    bench::print_row({"8", "site: catch-up of 100,000 waiting readings", bench::format("%.2f s", seconds),
                      "queuing them in the outbox", bench::format("%.2f s", (queued - start) / 1000),
                      bench::format("%.0f/s", catch_up_readings / seconds), "≤ 10 s",
                      seconds <= 10 ? "yes" : "NO"});
}

std::vector<double> bursts(const fs::path& folder, const fs::path& pictures, const fs::path& empty_store)
{
    fs::create_directories(folder);
    for (const char* file : {"Logo1.ico", "fullF1.jpg"}) {
        fs::copy_file(pictures / file, folder / file, fs::copy_options::overwrite_existing);
    }
    // Each burst starts from a fresh copy of the empty store, so no round carries the rows of
    // another.
    fs::copy_file(empty_store, folder / database_file_name, fs::copy_options::overwrite_existing);
    return values_of(bench::run_child({GUI_PROBE, "burst", "30"}, folder).output, "burst");
}

void burst_with_site(const PgServer& server, const fs::path& root, const fs::path& pictures,
                     const fs::path& empty_store)
{
    // No schema script is run here, so the readings table counted at the end has to come from the
    // sited consoles.
    server.create_database("bench_burst");
    const std::string site = server.connection_string("bench_burst", "postgres");
    std::vector<double> without, with;
    for (int round = 0; round < burst_rounds; ++round) {
        const fs::path plain = root / ("burst_plain_" + std::to_string(round));
        const fs::path sited = root / ("burst_site_" + std::to_string(round));
        fs::create_directories(sited);
        // This file is the only difference between the two folders; bursts adds to the folder
        // without touching it.
        std::ofstream(sited / "kelvaro.ini") << "[site]\ndatabase=" << site << "\nconsole=gate-" << round << "\n";
        // Each goes first in turn, so that neither always meets a cold machine.
        std::vector<double> a, b;
        if (round % 2 == 0) {
            a = bursts(plain, pictures, empty_store);
            b = bursts(sited, pictures, empty_store);
        } else {
            b = bursts(sited, pictures, empty_store);
            a = bursts(plain, pictures, empty_store);
        }
        without.insert(without.end(), a.begin(), a.end());
        with.insert(with.end(), b.begin(), b.end());
    }
    // Shown in the label, so that a row with 0 forwarded reveals that the sited bursts sent
    // nothing.
    const std::string forwarded = server.query("bench_burst", "SELECT count(*) FROM readings").at(0);
    // Medians over all rounds: 42 ms against 40 ms gives 1.05 and passes, 46 ms gives 1.15 and
    // does not.
    const double r = bench::median(with) / bench::median(without);
    bench::print_row({"9", "burst with a site configured (" + forwarded + " forwarded)",
                      bench::format("%.1f ms", bench::median(with)), "burst without a site",
                      bench::format("%.1f ms", bench::median(without)), bench::format("%.2f", r), "≤ 1.10",
                      r <= 1.10 ? "yes" : "NO"});
}

}  // namespace

// A month of a busy site's readings in one partition, dropped by the
// retention function as the nightly job runs it.
void month_dropped(const PgServer& server)
{
    server.create_database("bench_retention");
    server.run_script("bench_retention", std::string(PACKAGING_DIR) + "/site/site_schema.sql");
    // The partition has to exist before the rows for it are inserted.
    server.query("bench_retention", "SELECT kelvaro_month_partition(now() - interval '90 days')");
    // Rows two seconds apart from the month's start span 2,000,000 s, about 23 days, so they fit
    // in even the shortest month.
    server.query("bench_retention",
                 "INSERT INTO readings(reading_id, console, taken_at, temperature, unit, class, "
                 "employee_id, name, contact, temp, status, time, date, color) "
                 "SELECT gen_random_uuid(), 'gate-' || i % 20, "
                 "date_trunc('month', now() - interval '90 days') + i * interval '2 seconds', 36.6, 'C', "
                 "'NORMAL', 'GUEST', 'NAME', 'CONTACT', '36.6°C', 'NORMAL', '08:00:00', '01-01-2026', "
                 "'#58ff42' FROM generate_series(1, $1::int) i",
                 {std::to_string(month_rows)});
    // Writes the inserted pages out now, so that this work does not fall into the timed drop.
    server.query("bench_retention", "CHECKPOINT");
    const double start = bench::monotonic_ms();
    // A month that holds the day 90 days ago ended well over 30 days ago, so all of it is due.
    const std::string dropped = server.query("bench_retention", "SELECT kelvaro_site_retention(30)").at(0);
    const double seconds = (bench::monotonic_ms() - start) / 1000;
    if (dropped == "0" || server.query("bench_retention", "SELECT count(*) FROM readings").at(0) != "0") {
        throw std::runtime_error("the old month was not dropped");
    }
    bench::print_row({"14", "site retention: dropping a month of 1,000,000 readings", bench::format("%.3f s", seconds),
                      "", "", "", "≤ 1 s", seconds <= 1 ? "yes" : "NO"});
}

void site_benchmarks(const fs::path& root, const fs::path& pictures, const fs::path& empty_store)
{
    // Declared first, so the server outlives every site and connection the benchmarks make.
    const PgServer server;
    lag(server, root);
    catch_up(server, root);
    burst_with_site(server, root, pictures, empty_store);
    month_dropped(server);
}
