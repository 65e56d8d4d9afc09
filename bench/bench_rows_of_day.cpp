// How long start-up takes to find today's rows in a database holding years
// of readings: the day query reads the whole table.
//
// usage: bench_rows_of_day [rows_per_day] [days]   (default 800 x 1095, three years)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "readings/store.h"

namespace {

// Months here have 28 days and years 336, so from day 0 on every text is a real date and no two
// days share one. Day 0 gives 01-01-2020 and day 1094 gives 03-04-2023.
std::string date_of_day(int day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", day % 28 + 1, day / 28 % 12 + 1,
                  2020 + day / 336);
    return text;
}

// Filled in one transaction: a row at a time through insertion() would take hours.
void fill(int rows_per_day, int days)
{
    sqlite3* db = nullptr;
    sqlite3_open(database_file_name, &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO device_data VALUES('GUEST','NAME','CONTACT','36.6°C',"
                           "'NORMAL','08:00:00',?,'#58ff42')",
                       -1, &insert, nullptr);
    for (int day = 0; day < days; ++day) {
        const std::string date = date_of_day(day);
        for (int row = 0; row < rows_per_day; ++row) {
            sqlite3_bind_text(insert, 1, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows_per_day = argc > 1 ? std::atoi(argv[1]) : 800;
    const int days = argc > 2 ? std::atoi(argv[2]) : 1095;
    const auto folder = std::filesystem::temp_directory_path() / "kelvaro_bench_rows";
    // What an interrupted run left behind goes first, or its rows would be counted with the new
    // ones.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // database_creation() and fill() are given no folder, so the working directory must be set
    // before either runs.
    std::filesystem::current_path(folder);
    database_creation();
    fill(rows_per_day, days);

    // Days count from 0, so this is the last date fill() uses: 03-04-2023 for the default 1095
    // days.
    const std::string last_day = date_of_day(days - 1);
    std::vector<double> times;
    std::size_t found = 0;
    for (int run = 0; run < 9; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The returned rows are a temporary, freed at the end of this statement, so the time
        // includes freeing them.
        found = rows_of_day(last_day).size();
        times.push_back(std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - start)
                            .count());
    }
    // Once sorted, the nine times have their median at index 4, the fastest in front and the
    // slowest at the back.
    std::sort(times.begin(), times.end());
    std::printf("rows in table: %d, rows of the day: %zu, rows_of_day median: %.1f ms "
                "(min %.1f, max %.1f)\n",
                rows_per_day * days, found, times[times.size() / 2], times.front(), times.back());
    // The process must leave the folder before deleting it, as some systems refuse to remove a
    // working directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(folder);
}
