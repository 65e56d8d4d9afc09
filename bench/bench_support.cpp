/*
 * Measures time and memory, runs probe programs as child processes, fills a store with generated
 * readings and prints results as a table. A benchmark typically builds GeneratedRows, hands them
 * to fill_store, starts probes in that folder with run_child, and passes the median of the times
 * to print_row. The cells of a generated row are pointers into the GeneratedRows object, which
 * must therefore outlive their use. fill_store changes the working directory of the whole process
 * while it works, so no other thread should use relative paths meanwhile.
 */
#include "bench_support.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "readings/store.h"

namespace bench {

// The values are taken by copy, so sorting leaves the caller's order alone. An even count averages
// the middle two: 4, 1, 2, 3 gives 2.5. An empty list gives 0.
double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double monotonic_ms()
{
    timespec now{};
    // This clock starts at an arbitrary point and ignores changes to the system time, so only
    // differences between two readings mean anything.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double resident_mb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024;
        }
        // Skips the rest of the line, so that the next key read is again the first word of a line.
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

ChildRun run_child(const std::vector<std::string>& argv, const std::filesystem::path& folder)
{
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // These pointers lead into argv's own strings, which stay alive through the fork; execv needs
    // the list to end in a null pointer.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    ChildRun run;
    run.started_ms = monotonic_ms();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // The folder is entered before execv, so a relative program path is looked up from there,
        // and execv does not search PATH.
        if (chdir(folder.c_str()) == 0) {
            // Qt's warnings about the offscreen platform would drown the table.
            const int log = open("children.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(log, STDERR_FILENO);
            execv(args[0], args.data());
        }
        // Reached only when chdir or execv failed. _exit ends the copy of the parent without
        // running its exit handlers or flushing its stdio buffers a second time; the 127 makes the
        // parent throw.
        _exit(127);
    }
    // While the parent holds a write end open, the read loop below would never see the end of the
    // output.
    close(out[1]);
    char buffer[4096];
    ssize_t length = 0;
    // The output is drained before waiting: a child that fills the pipe blocks until someone
    // reads, and would never exit.
    while ((length = read(out[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(length));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child, where getrusage would mix in the children reaped
    // earlier. Linux gives ru_maxrss in kilobytes, hence the division below.
    wait4(child, &status, 0, &usage);
    run.wall_ms = monotonic_ms() - run.started_ms;
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;
    // A child killed by a signal has no exit status and gets -1, so it throws like any other
    // failure.
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.exit_status != 0) {
        throw std::runtime_error(argv[0] + " failed in " + folder.string()
                                 + ", see children.log there: " + run.output);
    }
    return run;
}

// Not calendar dates, only texts of the stored form that never meet today's.
std::string old_date(long day)
{
    char text[48];
    // Day 28 gives 01-02-2000 and day 336 gives 01-01-2001.
    std::snprintf(text, sizeof text, "%02ld-%02ld-%04ld", day % 28 + 1, day / 28 % 12 + 1,
                  2000 + day / 336);
    return text;
}

namespace {

// The constructor and row() must agree on this number, and it may not exceed the count of entries
// in times_, which row() indexes with the remainder.
constexpr long rows_per_old_day = 800;

struct Reading {
    const char* temp;
    const char* status;
    const char* colour;
};
// Entry 0 is the one row() uses for most rows, so the order matters.
constexpr std::array<Reading, 4> readings{{{"36.6°C", "NORMAL", "#58ff42"},
                                           {"35.2°C", "LOW", "#ff7ff4"},
                                           {"37.6°C", "SLIGHT", "#fffc00"},
                                           {"38.4°C", "HIGH", "#ff0000"}}};

}  // namespace

GeneratedRows::GeneratedRows(long old_rows, long today_rows, std::string today)
    : old_rows_(old_rows), today_rows_(today_rows), today_(std::move(today))
{
    // One date for each started block of 800 rows: 801 old rows need two dates, 0 need none.
    for (long day = 0; day * rows_per_old_day < old_rows; ++day) {
        dates_.push_back(old_date(day));
    }
    // A step of 7 seconds gives 12,343 times. row() reaches only the first 800, up to 01:33:13.
    for (int second = 0; second < 24 * 3600; second += 7) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", second / 3600, second / 60 % 60,
                      second % 60);
        times_.push_back(text);
    }
}

std::array<const char*, 8> GeneratedRows::row(long i) const
{
    // Each seventh row steps through the four readings, the others are NORMAL: row 7 is LOW, 14
    // SLIGHT, 21 HIGH and 28 NORMAL again. i must lie from 0 to size() - 1; nothing here checks
    // it.
    const Reading& reading = readings[static_cast<std::size_t>(i % 7 == 0 ? i / 7 % 4 : 0)];
    const char* date = i < old_rows_ ? dates_[static_cast<std::size_t>(i / rows_per_old_day)].c_str()
                                     : today_.c_str();
    // The time follows i itself, not the place within the day: after 1000 old rows, today's first
    // row takes entry 200, 00:23:20.
    const char* time = times_[static_cast<std::size_t>(i % rows_per_old_day)].c_str();
    return {"GUEST", "NAME", "CONTACT", reading.temp, reading.status, time, date, reading.colour};
}

void fill_store(const std::filesystem::path& folder, const GeneratedRows& rows)
{
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    database_creation();
    sqlite3* db = nullptr;
    sqlite3_open(database_file_name, &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // Each with an identity, as a console's insertion gives it; the moment
    // is left for the forwarder to read from the texts, as for a reading
    // another program added.
    sqlite3_prepare_v2(db,
                       "INSERT INTO device_data VALUES(?,?,?,?,?,?,?,?,(SELECT lower(substr(h,1,8)||'-'||"
                       "substr(h,9,4)||'-'||substr(h,13,4)||'-'||substr(h,17,4)||'-'||substr(h,21)) "
                       "FROM (SELECT hex(randomblob(16)) AS h)),NULL)",
                       -1, &insert, nullptr);
    for (long i = 0; i < rows.size(); ++i) {
        const std::array<const char*, 8> cells = rows.row(i);
        for (int column = 0; column < 8; ++column) {
            // SQLITE_STATIC makes no copy, so the text must stay put until it is bound anew or the
            // statement is finalized. It does, as the cells point into rows or at constants, not
            // into the local array.
            sqlite3_bind_text(insert, column + 1, cells[static_cast<std::size_t>(column)], -1,
                              SQLITE_STATIC);
        }
        sqlite3_step(insert);
        // A stepped statement must be reset before it accepts new bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // The result is kept so that the connection is closed before a failure throws.
    const int committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (committed != SQLITE_OK) {
        throw std::runtime_error("filling the store failed");
    }
    // Building the index once over the finished table costs less than updating it at each insert.
    // It has to come before the working directory is restored.
    date_index_creation();
    std::filesystem::current_path(previous);
}

void print_header()
{
    print_row({"#", "measure", "median", "baseline", "median", "ratio", "budget", "met"});
    std::printf("|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
}

void print_row(const ResultRow& row)
{
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", row.number.c_str(),
                row.measure.c_str(), row.value.c_str(), row.baseline.c_str(),
                row.baseline_value.c_str(), row.ratio.c_str(), row.budget.c_str(),
                row.met.c_str());
    // Redirected output is buffered in blocks; flushing shows each row as soon as it is measured.
    std::fflush(stdout);
}

// The pattern must hold exactly one conversion, and one for a double, such as %.1f. The result is
// cut to 63 characters.
std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::vector<double> values_of(const std::string& output, const std::string& key)
{
    std::vector<double> values;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Each line gets its own stream, so one that does not parse, such as a warning, is skipped
        // without spoiling the next. With key rss, the lines "rss 12.5", "done" and "rss 13" give
        // 12.5 and 13.
        std::istringstream words(line);
        std::string word;
        double value = 0;
        if (words >> word >> value && word == key) {
            values.push_back(value);
        }
    }
    return values;
}

}  // namespace bench
