// Runs every benchmark and prints one table: each figure a median over
// several runs, beside a baseline measured in the same run, and their ratio.
//   kelvaro_bench [--rows N]   (default 1,000,000 stored rows, 1,000 of them today's)
//   kelvaro_bench --site       the site's lines only
//   kelvaro_bench --first-start  the first start on a store from before identities only
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "bench_support.h"
#include "site_bench.h"
#include "readings/local_clock.h"
#include "readings/store.h"
#include "readings/store_retention.h"

namespace fs = std::filesystem;
using bench::format;
using bench::median;
using bench::values_of;

namespace {

constexpr long today_rows = 1000;
// The run counts are odd, so that each series of times has a single middle value. export_runs also
// sets the runs of the live export and of the retention pass.
constexpr int process_runs = 9;
constexpr int upgrade_runs = 5;
constexpr int export_runs = 3;
constexpr int memory_runs = 3;
constexpr int query_runs = 15;

// The stores that prepare builds once and the benchmarks share. Those that send bursts or delete
// rows work on copies in folders of their own under root, so that the later ones still find the
// row counts given here.
struct Setup {
    fs::path root;
    fs::path empty;     // the table and its index, no rows
    fs::path full;      // the generated rows, index created before any timing
    fs::path no_index;  // a copy of full without any index
    // The rows asked for less today's: 1,000,000 gives 999,000. It presumes at least today_rows
    // rows, since a smaller --rows makes it negative.
    long old_rows = 0;
    std::string today;
};

// Returns the folder it was given, so that a call can stand where the path is needed. A picture
// missing from the assets throws, which ends the whole bench in main's handler. A folder that
// already has the pictures is accepted, as they are overwritten.
fs::path folder_with_pictures(const fs::path& folder)
{
    fs::create_directories(folder);
    for (const char* picture : {"Logo1.ico", "fullF1.jpg"}) {
        fs::copy_file(fs::path(ASSETS_DIR) / picture, folder / picture,
                      fs::copy_options::overwrite_existing);
    }
    return folder;
}

void drop_date_index(const fs::path& file)
{
    // The result of opening needs no test of its own: without a usable database the statement
    // below fails too. A wrong path ends the same way, because SQLite opens a missing file as an
    // empty database, which has no such index.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const int dropped = sqlite3_exec(db, "DROP INDEX device_data_date", nullptr, nullptr, nullptr);
    // Closed before the result is looked at, so that the throw below leaves no open handle on the
    // file.
    sqlite3_close(db);
    if (dropped != SQLITE_OK) {
        throw std::runtime_error("cannot drop the index of " + file.string());
    }
}

// Builds the three stores before anything is timed. The order matters: the store without an index
// is a copy of the full one, so the full one has to be filled first.
Setup prepare(long rows)
{
    Setup setup;
    setup.root = fs::temp_directory_path() / "kelvaro_bench";
    // Clears what a failed run left behind, since main removes the folder only after success. The
    // name is fixed, so two benches running at once would delete each other's stores.
    fs::remove_all(setup.root);
    // Read once, so that the generated rows, the exports and the day queries agree on the date
    // even when the bench runs past midnight.
    setup.today = read_local_clock().date_text;
    setup.old_rows = rows - today_rows;
    setup.empty = folder_with_pictures(setup.root / "empty");
    setup.full = folder_with_pictures(setup.root / "full");
    // Gets no pictures: only day_query_ms uses this folder, and it starts no child process there.
    setup.no_index = setup.root / "no_index";
    bench::fill_store(setup.empty, bench::GeneratedRows(0, 0, setup.today));
    bench::fill_store(setup.full, bench::GeneratedRows(setup.old_rows, today_rows, setup.today));
    fs::create_directories(setup.no_index);
    // Copied instead of generated again, so that the two stores differ in nothing but the index.
    // Only the database file is taken, so the rows have to be in it and not in a write-ahead log
    // beside it; the row count in day_query_ms would show a shortfall.
    fs::copy_file(setup.full / database_file_name, setup.no_index / database_file_name);
    drop_date_index(setup.no_index / database_file_name);
    return setup;
}

// The child prints the moment of its first paint, and the start is subtracted here, so both have
// to come from the same clock: started at 5000 and painted at 5230 gives 230 ms. A child that
// printed no such value makes at(0) throw, and the bench stops instead of reporting a wrong
// figure.
double first_paint_ms(const fs::path& folder)
{
    const bench::ChildRun run = bench::run_child({GUI_PROBE, "startup"}, folder);
    return values_of(run.output, "painted").at(0) - run.started_ms;
}

std::string stored(const Setup& setup)
{
    return std::to_string(setup.old_rows + today_rows) + " rows";
}

std::string ms(double value) { return format("%.1f ms", value); }
std::string mb(double value) { return format("%.1f MB", value); }
std::string ratio(double value) { return format("%.2f", value); }
// The verdict only fills the last column. A missed target does not change the exit status, which
// is 1 only after an exception.
std::string met(bool ok) { return ok ? "yes" : "NO"; }

void startup(const Setup& setup)
{
    std::vector<double> empty;
    std::vector<double> full;
    // The two stores take turns within each round, so that a slow spell of the machine falls on
    // both series and not on one side of the ratio.
    for (int run = 0; run < process_runs; ++run) {
        empty.push_back(first_paint_ms(setup.empty));
        full.push_back(first_paint_ms(setup.full));
    }
    // The verdict uses the unrounded ratio: 1.104 is printed as 1.10 and still counts as missed.
    const double r = median(full) / median(empty);
    bench::print_row({"1", "start-up to first paint, " + stored(setup), ms(median(full)), "empty store",
                      ms(median(empty)), ratio(r), "≤ 1.10", met(r <= 1.10)});
}

// A copy of the full store as the version before reading identities left
// it: no identity or moment columns, no index but its own, no log.
void strip_identities(const fs::path& file)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The order counts. Leaving the write-ahead log first brings all the content into the one file
    // that first_start copies. The indexes go before the columns, because SQLite refuses to drop a
    // column that an index uses. VACUUM then rewrites the file without the space that was freed.
    // The first statement that fails stops the rest, and the result is an error.
    const int stripped = sqlite3_exec(db,
                                      "PRAGMA journal_mode=DELETE; DROP INDEX device_data_reading_id; "
                                      "DROP INDEX device_data_date; ALTER TABLE device_data DROP COLUMN READING_ID; "
                                      "ALTER TABLE device_data DROP COLUMN TAKEN_AT; VACUUM",
                                      nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (stripped != SQLITE_OK) {
        throw std::runtime_error("cannot strip the identities of " + file.string());
    }
}

// The first start after the upgrade on the full store from before
// identities, each run on a fresh copy, against a start on the store it
// leaves: the first window (the progress window) and the main window.
void first_start(const Setup& setup)
{
    // Stripped once, outside the timed runs, and then kept as the master that each run copies. No
    // program is started in this folder, so it needs no pictures.
    const fs::path before = setup.root / "before_identities";
    fs::create_directories(before);
    fs::copy_file(setup.full / database_file_name, before / database_file_name);
    strip_identities(before / database_file_name);
    const fs::path folder = folder_with_pictures(setup.root / "first_start");
    std::vector<double> first_window, main_window, migrated;
    for (int run = 0; run < upgrade_runs; ++run) {
        // All four files have to go. The copy below does not overwrite and would throw on an old
        // database, and a log left by the previous run belongs to another state of the store and
        // must not meet the fresh one. Removing a file that is not there is no error.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            fs::remove(folder / (std::string(database_file_name) + suffix));
        }
        fs::copy_file(before / database_file_name, folder / database_file_name);
        // This start does the upgrade, and first_paint_ms below starts again on the store it
        // leaves. Swapping the two would time the upgrade as the baseline.
        const bench::ChildRun run_first = bench::run_child({GUI_PROBE, "startup"}, folder);
        first_window.push_back(values_of(run_first.output, "window").at(0) - run_first.started_ms);
        main_window.push_back(values_of(run_first.output, "painted").at(0) - run_first.started_ms);
        migrated.push_back(first_paint_ms(folder));
    }
    const double shown = median(first_window);
    const double baseline = median(migrated);
    // The target is an absolute time, so the ratio to the migrated start is there for information
    // only.
    bench::print_row({"1b", "first start on " + stored(setup) + " without identities: first window painted",
                      ms(shown), "start on the migrated store", ms(baseline), ratio(shown / baseline), "≤ 2000 ms",
                      met(shown <= 2000)});
    // This line has no target, so its last two cells stay empty.
    bench::print_row({"1c", "the same: main window painted, every reading given its identity",
                      ms(median(main_window)), "start on the migrated store", ms(baseline),
                      ratio(median(main_window) / baseline), "", ""});
}

void burst(const Setup& setup)
{
    const fs::path folder = folder_with_pictures(setup.root / "burst");
    // Works on a copy, because the burst stores rows and setup.empty has to stay empty for the
    // benchmarks after this one.
    fs::copy_file(setup.empty / database_file_name, folder / database_file_name);
    const bench::ChildRun run = bench::run_child({GUI_PROBE, "burst", "30"}, folder);
    // The child prints one value per measurement under "burst" and "floor", which are reduced to
    // medians here; of "wire" the first value is taken.
    const double handled = median(values_of(run.output, "burst"));
    const double floor = median(values_of(run.output, "floor"));
    const double wire = values_of(run.output, "wire").at(0);
    bench::print_row({"2", "burst: mode line written to row stored and listed", ms(handled),
                      "floor: one fdatasync of a log + one GUI round trip", ms(floor), ratio(handled / floor),
                      "≤ 1.30", met(handled / floor <= 1.3)});
    bench::print_row({"2b", "the same burst", ms(handled), "burst's wire time", ms(wire), ratio(handled / wire),
                      "≤ 0.33", met(handled / wire <= 1.0 / 3)});
}

// The p-th share of the values, the nearest rank.
double percentile(std::vector<double> values, double share)
{
    // The vector came by value, so sorting it leaves the caller's order alone.
    std::sort(values.begin(), values.end());
    // Rounding up gives the nearest rank, counted from 1: a share of 0.99 of 50 values is 49.5, so
    // rank 50, the largest. The lower bound of 1 keeps a share of 0 on the first value, and an
    // empty vector makes at throw.
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values.at(std::max<std::size_t>(rank, 1) - 1);
}

void case_row(const Setup& setup)
{
    const fs::path folder = folder_with_pictures(setup.root / "case_row");
    fs::copy_file(setup.empty / database_file_name, folder / database_file_name);
    const bench::ChildRun run = bench::run_child({GUI_PROBE, "case_row", "50"}, folder);
    const std::vector<double> shown = values_of(run.output, "case");
    const std::vector<double> listed = values_of(run.output, "listed");
    // With 50 values the p99 is the slowest of them, so a single slow row is enough to miss the
    // target.
    const double p99 = percentile(shown, 0.99);
    bench::print_row({"2c", "a HIGH to its row in the Open cases window, median / p99",
                      ms(median(shown)) + " / " + ms(p99), "the HIGH to its row in today's table, median / p99",
                      ms(median(listed)) + " / " + ms(percentile(listed, 0.99)),
                      ratio(median(shown) / median(listed)), "p99 ≤ 100 ms", met(p99 <= 100)});
}

void export_all(const Setup& setup)
{
    // Runs in the full store's own folder, so the workbooks written under relative names land
    // there and go when main removes the root.
    const fs::path folder = setup.full;
    const std::string rows = std::to_string(setup.old_rows);
    std::vector<double> ours, ours_mb, floor, floor_mb, python, day_mb;
    for (int run = 0; run < export_runs; ++run) {
        // Each round runs all the programs once, so that their times are taken under like
        // conditions. The floor program is told the row counts and the date, and has no need of
        // the store for them.
        const auto all = bench::run_child({EXPORT_PROBE, "all", setup.today}, folder);
        ours.push_back(all.wall_ms);
        ours_mb.push_back(all.peak_mb);
        const auto fl = bench::run_child(
            {FLOOR_EXPORT, "floor.xlsx", rows, std::to_string(today_rows), setup.today}, folder);
        floor.push_back(fl.wall_ms);
        floor_mb.push_back(fl.peak_mb);
        python.push_back(
            bench::run_child({"/usr/bin/python3", PYTHON_EXPORT, "python.xlsx"}, folder).wall_ms);
        day_mb.push_back(bench::run_child({EXPORT_PROBE, "day", setup.today}, folder).peak_mb);
    }
    const double to_floor = median(ours) / median(floor);
    const double to_python = median(ours) / median(python);
    // What the size of the export adds to the peak, with the one-day export as the base that both
    // share: 62 MB against 45 MB gives +17.0 MB.
    const double growth = median(ours_mb) - median(day_mb);
    bench::print_row({"3a", "Export All, " + stored(setup), ms(median(ours)), "libxlsxwriter from memory",
                      ms(median(floor)), ratio(to_floor), "≤ 1.15", met(to_floor <= 1.15)});
    bench::print_row({"3b", "Export All, " + stored(setup), ms(median(ours)), "Python XlsxWriter",
                      ms(median(python)), ratio(to_python), "≤ 0.25 (4× faster)",
                      met(to_python <= 0.25)});
    bench::print_row({"3c", "Export All, peak resident", mb(median(ours_mb)),
                      "export of today (1,000 rows)", mb(median(day_mb)),
                      format("+%.1f MB", growth), "≤ +30 MB", met(growth <= 30)});
    // Printed by hand as a row of eight cells, the number that print_row is given, so that the
    // table keeps its shape.
    std::printf("|    | (floor's own peak: %s) | | | | | | |\n", mb(median(floor_mb)).c_str());
}

// Export All in the console while the scanner sends a burst every 0.5 s, on
// a copy of the full store, since the readings are stored in it.
void export_all_with_live_readings(const Setup& setup)
{
    const fs::path folder = folder_with_pictures(setup.root / "export_live");
    fs::copy_file(setup.full / database_file_name, folder / database_file_name,
                  fs::copy_options::overwrite_existing);
    std::vector<double> took, lost, pause;
    double sent = 0;
    // The copy was made once, before the loop, so a later run finds the readings of the earlier
    // ones in its store.
    for (int run = 0; run < export_runs; ++run) {
        const auto console = bench::run_child({GUI_PROBE, "export_live"}, folder);
        took.push_back(values_of(console.output, "export").at(0));
        sent += values_of(console.output, "sent").at(0);
        lost.push_back(values_of(console.output, "lost").at(0));
        pause.push_back(values_of(console.output, "pause").at(0));
    }
    // Summed, not reduced to a median, which would hide a single loss: 0, 0 and 1 have the median
    // 0 but the sum 1, and the target is missed.
    const double lost_total = std::accumulate(lost.begin(), lost.end(), 0.0);
    bench::print_row({"3d", "Export All in the console, a burst every 0.5 s: readings lost",
                      format("%.0f", lost_total), "bursts sent meanwhile", format("%.0f", sent), "",
                      "0", met(lost_total == 0)});
    bench::print_row({"3e", "the same: GUI thread's longest pause", ms(median(pause)),
                      "the export's own time", ms(median(took)), ratio(median(pause) / median(took)),
                      "≤ 100 ms", met(median(pause) <= 100)});
}

double day_query_ms(const fs::path& folder, const std::string& today)
{
    // rows_of_day takes only the date and finds the store through the working directory. The
    // change lasts beyond this call, which is why main leaves the folder before removing it.
    fs::current_path(folder);
    const double start = bench::monotonic_ms();
    // The count is checked within the timed span, where it costs next to nothing, and makes sure
    // that both stores gave a full answer. The rows are released at the end of the condition, so
    // freeing them is timed as well.
    if (rows_of_day(today).size() != static_cast<std::size_t>(today_rows)) {
        throw std::runtime_error("wrong number of today's rows in " + folder.string());
    }
    return bench::monotonic_ms() - start;
}

void day_search(const Setup& setup)
{
    std::vector<double> indexed;
    std::vector<double> scan;
    // Indexed and unindexed queries alternate, so that both series see the same state of the
    // machine.
    for (int run = 0; run < query_runs; ++run) {
        indexed.push_back(day_query_ms(setup.full, setup.today));
        scan.push_back(day_query_ms(setup.no_index, setup.today));
    }
    const double r = median(indexed) / median(scan);
    bench::print_row({"4", "rows_of_day, " + stored(setup), ms(median(indexed)), "same query, no index",
                      ms(median(scan)), ratio(r), "≤ 0.05", met(r <= 0.05)});
}

void memory(const Setup& setup)
{
    std::vector<double> idle, growth, bare;
    for (int run = 0; run < memory_runs; ++run) {
        const auto console = bench::run_child({GUI_PROBE, "memory"}, setup.full);
        idle.push_back(values_of(console.output, "idle").at(0));
        // Subtracts the idle figure of the same process, not a median of others: 48 MB idle and 60
        // MB live is a growth of 12 MB.
        growth.push_back(values_of(console.output, "live").at(0) - idle.back());
        // The bare window reports under the name "idle" too, but from a process of its own.
        bare.push_back(
            values_of(bench::run_child({GUI_PROBE, "bare_memory"}, setup.empty).output, "idle")
                .at(0));
    }
    bench::print_row({"5a", "resident, idle after start-up, " + stored(setup), mb(median(idle)),
                      "bare Qt main window", mb(median(bare)), ratio(median(idle) / median(bare)),
                      "≤ 60 MB", met(median(idle) <= 60)});
    bench::print_row({"5b", "resident, + 10,000 live rows", format("+%.1f MB", median(growth)),
                      "idle", mb(median(idle)), ratio(median(growth) / median(idle)),
                      "≤ +20 MB", met(median(growth) <= 20)});
}

void port_dialog(const Setup& setup)
{
    // One child gives both series, so the dialog and the bare window are measured in the same
    // process.
    const auto run = bench::run_child({GUI_PROBE, "port_dialog"}, setup.empty);
    const double dialog = median(values_of(run.output, "dialog"));
    const double bare = median(values_of(run.output, "bare"));
    bench::print_row({"6", "port dialog: menu choice to painted", ms(dialog), "bare window shown",
                      ms(bare), ratio(dialog / bare), "≤ 200 ms", met(dialog <= 200)});
}

// A pass of retention on a copy of the full store, removing its 30 oldest
// days; then bursts while passes run one after the other, against bursts on
// the same store without them.
void retention(const Setup& setup)
{
    const fs::path folder = folder_with_pictures(setup.root / "retention");
    const fs::path store = folder / database_file_name;
    std::vector<double> took;
    long long removed = 0;
    for (int run = 0; run < export_runs; ++run) {
        // A fresh copy for each run, because a pass deletes the very rows that the next one is to
        // find.
        fs::copy_file(setup.full / database_file_name, store, fs::copy_options::overwrite_existing);
        // In the write-ahead log, as the console keeps its store.
        fs::current_path(folder);
        // Takes no path and acts on the store in the working directory, so it has to follow the
        // change of folder.
        write_ahead_journal_setting();
        const double start = bench::monotonic_ms();
        // Holds the count of the last run only; each run starts from the same rows with the same
        // limit.
        removed = delete_readings_before(store, *stored_day(bench::old_date(30)), [] { return false; });
        took.push_back(bench::monotonic_ms() - start);
    }
    bench::print_row({"13a", "retention: 30 oldest days (" + std::to_string(removed) + " readings) out of "
                                 + stored(setup),
                      ms(median(took)), "", "", "", "≤ 2 s", met(median(took) <= 2000)});

    std::vector<double> alone, beside, wire;
    double deleted = 0;
    // First without retention, then with it, each on a fresh copy. The wire time is overwritten in
    // the second round, so it is the one that belongs to the bursts beside retention.
    for (const bool with_retention : {false, true}) {
        fs::copy_file(setup.full / database_file_name, store, fs::copy_options::overwrite_existing);
        const bench::ChildRun run = bench::run_child(
            {GUI_PROBE, with_retention ? "burst_retention" : "burst", "30"}, folder);
        (with_retention ? beside : alone) = values_of(run.output, "burst");
        wire = values_of(run.output, "wire");
        if (with_retention) {
            deleted = values_of(run.output, "removed").at(0);
        }
    }
    // The verdict rests on this share of the wire time, while the ratio column shows the slowdown
    // against bursts alone. With 22 ms beside, 20 ms alone and 75 ms of wire, the table shows 1.10
    // and the verdict is taken on 0.29.
    const double r = median(beside) / wire.at(0);
    bench::print_row({"13b", format("burst while retention deletes (%.0f readings meanwhile)", deleted),
                      ms(median(beside)), "same bursts, no retention", ms(median(alone)),
                      ratio(median(beside) / median(alone)), "≤ 0.33 of wire time",
                      met(r <= 1.0 / 3)});
}

}  // namespace

int main(int argc, char** argv)
{
    long rows = 1'000'000;
    bool site_only = false;
    bool first_start_only = false;
    for (int i = 1; i < argc; ++i) {
        // A --rows without a number after it is ignored, as are unknown arguments. Text that is
        // not a number counts as 0.
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--site") == 0) {
            site_only = true;
        } else if (std::strcmp(argv[i], "--first-start") == 0) {
            first_start_only = true;
        }
    }
    // The last argument keeps a platform already set by the caller, so the windows can be shown on
    // a real display. The child processes inherit the variable.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    try {
        std::fprintf(stderr, "preparing stores of %ld rows...\n", rows);
        // Runs for every choice of benchmarks, so --site also waits for the full store to be
        // generated unless --rows makes it smaller.
        const Setup setup = prepare(rows);
        bench::print_header();
        // --first-start wins when both choices are given: the site's lines are then skipped below.
        if (first_start_only) {
            first_start(setup);
        } else if (!site_only) {
            startup(setup);
            first_start(setup);
            burst(setup);
            case_row(setup);
            export_all(setup);
            export_all_with_live_readings(setup);
            day_search(setup);
            memory(setup);
            port_dialog(setup);
            retention(setup);
        }
        if (!first_start_only) {
            site_benchmarks(setup.root, ASSETS_DIR, setup.empty / database_file_name);
        }
        // The day queries and the retention pass left the process inside the root, so it steps out
        // before that is deleted. After an exception neither line runs and the stores stay on disk
        // until the next prepare.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(setup.root);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
