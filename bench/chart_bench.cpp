// The chart of a day and the summary sheet, as a table like kelvaro_bench's:
//   chart_bench [--rows N]   (Export All of N stored rows, default 1,000,000)
// 10: a day of 10,000 readings charted in the History window's chart, from
//     rows already fetched to the painted pixels;
// 11: the same for a whole-site day of 200,000 readings from 20 consoles;
// 12: what the summary sheet adds to Export All: its own cost (counting the
//     rows and writing the sheet with its chart) against the rest of the
//     export's time, by export_probe on a store of N rows.
#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <xlsxwriter.h>

#include "bench_support.h"
#include "export/summary_sheet.h"
#include "gui/history/day_chart.h"
#include "readings/local_clock.h"

namespace fs = std::filesystem;
using bench::format;
using bench::median;

namespace {

constexpr int chart_runs = 15;
constexpr int export_runs = 3;
constexpr long console_day = 10'000;
constexpr long site_day = 200'000;
constexpr int site_consoles = 20;

ReadingRecord record_of(const bench::GeneratedRows& rows, long i)
{
    const auto cells = rows.row(i);
    return {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]};
}

// Spread over the whole day, as a day's readings are.
ReadingRecord day_reading(const bench::GeneratedRows& rows, long i, long count)
{
    ReadingRecord row = record_of(rows, i);
    const long second = i * 86'400 / count;
    char time[16];
    std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", second / 3600, second / 60 % 60, second % 60);
    row.time = time;
    return row;
}

template <typename Rows>
double chart_ms(DayChart& chart, const Rows& rows)
{
    const double start = bench::monotonic_ms();
    chart.show_rows(rows);
    const QPixmap painted = chart.grab();
    const double took = bench::monotonic_ms() - start;
    if (painted.isNull()) {
        throw std::runtime_error("the chart painted nothing");
    }
    return took;
}

std::string ms(double value) { return format("%.1f ms", value); }

void charts(const std::string& today)
{
    DayChart chart(english_texts(), nullptr);
    // As in the History window.
    chart.resize(770, 185);
    const bench::GeneratedRows generated(0, site_day, today);
    std::vector<ReadingRecord> day;
    for (long i = 0; i < console_day; ++i) {
        day.push_back(day_reading(generated, i, console_day));
    }
    std::vector<SiteRow> site;
    for (long i = 0; i < site_day; ++i) {
        site.push_back({"console-" + std::to_string(i % site_consoles), day_reading(generated, i, site_day)});
    }
    std::vector<double> empty, console, whole_site;
    for (int run = 0; run < chart_runs; ++run) {
        empty.push_back(chart_ms(chart, std::vector<ReadingRecord>{}));
        console.push_back(chart_ms(chart, day));
        whole_site.push_back(chart_ms(chart, site));
    }
    bench::print_row({"10", "chart of a day, 10,000 readings", ms(median(console)), "empty chart",
                      ms(median(empty)), format("%.2f", median(console) / median(empty)), "≤ 50 ms",
                      median(console) <= 50 ? "yes" : "NO"});
    bench::print_row({"11", "chart of a whole-site day, 200,000 readings, 20 consoles", ms(median(whole_site)),
                      "empty chart", ms(median(empty)), format("%.2f", median(whole_site) / median(empty)),
                      "≤ 500 ms", median(whole_site) <= 500 ? "yes" : "NO"});
}

// Counting every row into hours and classes, as the export does row by row,
// then the summary sheet and its chart written into a workbook of their own.
double summary_ms(const bench::GeneratedRows& rows, const fs::path& file)
{
    const double start = bench::monotonic_ms();
    HourBuckets buckets;
    ReadingRecord row;
    for (long i = 0; i < rows.size(); ++i) {
        const auto cells = rows.row(i);
        row.time = cells[5];
        row.status = cells[4];
        buckets.add(row);
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
    add_summary_sheet(workbook, buckets.totals(), english_texts());
    if (workbook_close(workbook) != LXW_NO_ERROR) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return bench::monotonic_ms() - start;
}

void summary_share(long stored, const std::string& today)
{
    const fs::path folder = fs::temp_directory_path() / "kelvaro_chart_bench";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const bench::GeneratedRows rows(stored - 1000, 1000, today);
    std::fprintf(stderr, "preparing a store of %ld rows...\n", stored);
    bench::fill_store(folder, rows);
    std::vector<double> export_all, summary;
    for (int run = 0; run < export_runs; ++run) {
        export_all.push_back(bench::run_child({EXPORT_PROBE, "all", today}, folder).wall_ms);
        summary.push_back(summary_ms(rows, folder / "summary.xlsx"));
    }
    const double rest = median(export_all) - median(summary);
    bench::print_row({"12", format("summary sheet in Export All, %.0f rows", static_cast<double>(stored)),
                      ms(median(summary)), "the rest of Export All", ms(rest),
                      format("%.3f", median(summary) / rest), "≤ 0.05",
                      median(summary) / rest <= 0.05 ? "yes" : "NO"});
    fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv)
{
    long stored = 1'000'000;
    if (argc == 3 && std::strcmp(argv[1], "--rows") == 0) {
        stored = std::atol(argv[2]);
        argc = 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    try {
        const std::string today = read_local_clock().date_text;
        bench::print_header();
        charts(today);
        summary_share(stored, today);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
