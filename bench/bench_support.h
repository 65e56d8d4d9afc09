#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// Helpers the benchmarks share: medians, clocks, child processes with their
// peak memory, and the generated readings every store and workbook holds.
namespace bench {

double median(std::vector<double> values);

// Milliseconds on CLOCK_MONOTONIC, which every process of the machine shares,
// so a child can report a moment that its parent compares with its own.
double monotonic_ms();

// Resident size of this process now (VmRSS), in MB.
double resident_mb();

struct ChildRun {
    double started_ms = 0;  // monotonic_ms() just before the child was started
    double wall_ms = 0;     // until it was reaped
    double peak_mb = 0;     // its ru_maxrss
    int exit_status = -1;
    std::string output;     // its standard output
};

// Runs argv[0] with argv in folder and waits for it. Throws when it cannot be
// started or does not exit with status 0.
ChildRun run_child(const std::vector<std::string>& argv, const std::filesystem::path& folder);

// The date text of old day `day` of the generated readings, the oldest 0;
// each holds 800 readings.
std::string old_date(long day);

// The cells of the generated readings, row by row: `old_rows` rows spread
// over earlier days, then `today_rows` rows dated `today`, in that order.
class GeneratedRows {
public:
    GeneratedRows(long old_rows, long today_rows, std::string today);

    long size() const { return old_rows_ + today_rows_; }
    // The eight texts of row i in column order; valid while this object lives.
    std::array<const char*, 8> row(long i) const;

private:
    long old_rows_;
    long today_rows_;
    std::string today_;
    std::vector<std::string> dates_;
    std::vector<std::string> times_;
};

// Creates Mydatabase2.db in folder with the program's table and the rows,
// in one transaction (a row at a time would take hours), then the date index
// as the console creates it at start-up.
void fill_store(const std::filesystem::path& folder, const GeneratedRows& rows);

// One line of the results table; check says whether the budget is met.
struct ResultRow {
    std::string number;
    std::string measure;
    std::string value;
    std::string baseline;
    std::string baseline_value;
    std::string ratio;
    std::string budget;
    std::string met;
};
void print_header();
void print_row(const ResultRow& row);

std::string format(const char* pattern, double value);

// The numbers a probe printed after the word key, one per line "key value".
std::vector<double> values_of(const std::string& output, const std::string& key);

}  // namespace bench
