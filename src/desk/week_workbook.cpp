/*
 * Lays out the week's figures as an xlsx workbook through libxlsxwriter: a summary sheet first,
 * then a sheet with a day-by-hour table and a chart for each console. write_week_workbook settles
 * the sheet names before it opens a file, then drives WeekSheets inside the callback of
 * replace_when_written, so the sheets go to a temporary path first. WeekSheets keeps the open file
 * and one bold format for all its sheets, and must not be used once the file is closed. Tables,
 * chart ranges and chart placement share the row and column constants, which count from 0.
 */
#include "desk/week_workbook.h"

#include <xlsxwriter.h>

#include <array>

#include "desk/sheet_names.h"
#include "editions/qt_text.h"
#include "export/export_folder.h"
#include "export/workbook_export.h"
#include "export/workbook_file.h"

namespace {

constexpr int days_in_week = 7;
constexpr int hours_in_day = 24;
constexpr lxw_col_t day_column = 0;
// 0 + 1 + 24 = 25, just right of hour 23 in column 24.
constexpr lxw_col_t total_column = day_column + 1 + hours_in_day;
constexpr lxw_row_t first_day_row = 1;
// 1 + 7 - 1 = 7, so row 8 stays empty and the chart starts at row 9.
constexpr lxw_row_t last_day_row = first_day_row + days_in_week - 1;
// Under the table, with a row between.
constexpr lxw_row_t chart_row = last_day_row + 2;
// Comes after the name in column 0 and the eight figures in columns 1 to 8, so it has to move when
// a column is added to the summary.
constexpr lxw_col_t new_name_column = 9;
constexpr std::string_view file_prefix = "site_week_";

// The console's date text, as its rows show.
std::string date_text(const QDate& day)
{
    return day.toString(QStringLiteral("dd-MM-yyyy")).toStdString();
}

std::string moment_text(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd-MM-yyyy HH:mm")).toStdString();
}

lxw_col_t hour_column(int hour)
{
    return static_cast<lxw_col_t>(day_column + 1 + hour);
}

class WeekSheets {
public:
    WeekSheets(WorkbookFile& file, const EditionTexts& texts) : file_(file), texts_(texts)
    {
        // The workbook owns the format, so it is not freed here and serves this file only.
        bold_ = workbook_add_format(file_.get());
        format_set_bold(bold_);
    }

    lxw_worksheet* add_sheet(const std::string& name)
    {
        lxw_worksheet* sheet = workbook_add_worksheet(file_.get(), name.c_str());
        // libxlsxwriter returns null for a name it refuses, such as one over 31 characters or one
        // already used in the workbook.
        if (sheet == nullptr) {
            throw ExportError("cannot add the sheet " + name);
        }
        return sheet;
    }

    void heading(lxw_worksheet* sheet, lxw_col_t column, std::string_view text)
    {
        // The copy gives the C call a terminated string, which a string_view does not promise; it
        // lives until the call has returned.
        check_written(worksheet_write_string(sheet, 0, column, std::string(text).c_str(), bold_));
    }

    void summary(const std::vector<ConsoleWeek>& consoles, const std::string& zone_name)
    {
        lxw_worksheet* sheet = add_sheet(std::string(texts_.summary_sheet_name));
        // In column order, and tied by position to the figures below: headings[1], the total,
        // stands over figures[0], because column 0 holds the console's name.
        const std::array<std::string_view, 10> headings{
            texts_.history_console_heading,       texts_.week_total_heading,
            texts_.summary_class_headings[0],     texts_.summary_class_headings[1],
            texts_.summary_class_headings[2],     texts_.summary_class_headings[3],
            texts_.week_high_acknowledged_heading, texts_.week_high_open_heading,
            texts_.week_hours_offline_heading,    texts_.week_new_name_heading};
        for (std::size_t column = 0; column < headings.size(); ++column) {
            heading(sheet, static_cast<lxw_col_t>(column), headings[column]);
        }
        lxw_row_t row = 1;
        for (const ConsoleWeek& console : consoles) {
            check_written(worksheet_write_string(sheet, row, 0, console.console.c_str(), nullptr));
            const std::array<int, 8> figures{console.counts.total,  console.counts.low,
                                             console.counts.normal, console.counts.slight,
                                             console.counts.high,   console.highs_acknowledged,
                                             console.highs_open,    console.hours_offline};
            for (std::size_t column = 0; column < figures.size(); ++column) {
                check_written(worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column + 1),
                                                     figures[column], nullptr));
            }
            // The cell stays blank for a console whose first heartbeat was not in this week.
            if (console.new_since) {
                check_written(worksheet_write_string(sheet, row, new_name_column,
                                                     moment_text(*console.new_since).c_str(), nullptr));
            }
            ++row;
        }
        // Under the table, a row between: a week's days depend on the zone.
        const std::string zone_line = utf8(qtext(texts_.week_zone_note).arg(qtext(zone_name)));
        // After the loop row is one past the last console: with three consoles it is 4 and the
        // note goes to row 5; with none it goes to row 2.
        check_written(worksheet_write_string(sheet, row + 1, 0, zone_line.c_str(), nullptr));
    }

    // monday must be the week's Monday, since by_day_hour starts there and the row dates are
    // counted on from it. name is the sheet's name as made safe, which may differ from
    // console.console; the chart's ranges refer to the sheet by it.
    void console(const ConsoleWeek& console, const std::string& name, const QDate& monday)
    {
        lxw_worksheet* sheet = add_sheet(name);
        heading(sheet, day_column, texts_.week_day_heading);
        for (int hour = 0; hour < hours_in_day; ++hour) {
            // These heading cells are also the chart's categories, so the chart's hour axis reads
            // 0 to 23 from them.
            check_written(worksheet_write_number(sheet, 0, hour_column(hour), hour, bold_));
        }
        heading(sheet, total_column, texts_.week_total_heading);
        for (int day = 0; day < days_in_week; ++day) {
            const auto row = static_cast<lxw_row_t>(first_day_row + day);
            check_written(
                worksheet_write_string(sheet, row, day_column, date_text(monday.addDays(day)).c_str(), nullptr));
            int total = 0;
            for (int hour = 0; hour < hours_in_day; ++hour) {
                const int count = console.by_day_hour[static_cast<std::size_t>(day)][static_cast<std::size_t>(hour)];
                // Summed here and stored as a plain number, not a formula, so the cell does not
                // follow later edits to the hours.
                total += count;
                check_written(worksheet_write_number(sheet, row, hour_column(hour), count, nullptr));
            }
            check_written(worksheet_write_number(sheet, row, total_column, total, nullptr));
        }
        add_chart(sheet, name);
    }

private:
    // Each day a series over the hours, stacked: a column is that hour's
    // week, cut by day.
    void add_chart(lxw_worksheet* sheet, const std::string& name)
    {
        lxw_chart* chart = workbook_add_chart(file_.get(), LXW_CHART_COLUMN_STACKED);
        if (chart == nullptr) {
            throw ExportError("cannot add the chart of " + name);
        }
        // One series per table row, Monday first, which is also the order in which the days are
        // stacked.
        for (lxw_row_t row = first_day_row; row <= last_day_row; ++row) {
            lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
            if (series == nullptr) {
                throw ExportError("cannot add a series to the chart of " + name);
            }
            chart_series_set_categories(series, name.c_str(), 0, hour_column(0), 0, hour_column(hours_in_day - 1));
            // For Monday this is row 1, columns 1 to 24, which a spreadsheet shows as B2:Y2. The
            // day's total in column Z is left out, or it would be drawn as one more hour.
            chart_series_set_values(series, name.c_str(), row, hour_column(0), row, hour_column(hours_in_day - 1));
            // Points at the date cell, so the legend shows the same date as the row.
            chart_series_set_name_range(series, name.c_str(), row, day_column);
        }
        chart_title_set_name(chart, std::string(texts_.week_chart_title).c_str());
        chart_axis_set_name(chart->x_axis, std::string(texts_.summary_hour_heading).c_str());
        chart_axis_set_name(chart->y_axis, std::string(texts_.summary_count_axis).c_str());
        lxw_chart_options placement{};
        placement.x_scale = 2.0;
        placement.y_scale = 1.5;
        // Until it is inserted the chart belongs to the workbook but appears on no sheet.
        check_written(worksheet_insert_chart_opt(sheet, chart_row, day_column, chart, &placement));
    }

    WorkbookFile& file_;
    const EditionTexts& texts_;
    lxw_format* bold_ = nullptr;
};

}  // namespace

std::string week_workbook_name(const IsoWeek& week)
{
    return std::string(export_folder_name) + "/" + std::string(file_prefix) + week.name() + ".xlsx";
}

void remove_unfinished_week_workbooks()
{
    std::error_code error;
    std::error_code ignored;
    // With an error code passed, a folder that is missing or cannot be opened gives an empty loop
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(export_folder_name, error)) {
        const std::string name = entry.path().filename().string();
        // substr skips the one character that comes before the prefix in an unfinished name. Both
        // tests are needed: the first spares finished workbooks, the second other exports still
        // being written.
        if (is_unfinished_workbook_name(name) && name.substr(1).starts_with(file_prefix)) {
            // A file that cannot be removed is passed over, and the rest are still tried.
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

void write_week_workbook(const std::filesystem::path& target, const IsoWeek& week, const std::string& zone_name,
                         const std::vector<ConsoleWeek>& consoles, const EditionTexts& texts,
                         const std::function<void()>& sheet_done,
                         const std::function<void()>& before_replacing)
{
    std::vector<std::string> names;
    names.reserve(consoles.size());
    for (const ConsoleWeek& console : consoles) {
        names.push_back(console.console);
    }
    // Runs parallel to consoles: the same index gives a console and its sheet. The summary's name
    // goes in as well, since a workbook takes no two sheets of one name.
    const std::vector<std::string> sheet_names =
        safe_sheet_names(names, {std::string(texts.summary_sheet_name)});
    replace_when_written(
        target,
        [&](const std::filesystem::path& temporary) {
            WorkbookFile file(temporary);
            WeekSheets sheets(file, texts);
            sheets.summary(consoles, zone_name);
            // May throw to stop the report, as WeekReportJob's step does; control then leaves
            // before the close, and the target is not replaced.
            sheet_done();
            for (std::size_t index = 0; index < consoles.size(); ++index) {
                sheets.console(consoles[index], sheet_names[index], week.monday());
                sheet_done();
            }
            // libxlsxwriter assembles the xlsx when the workbook is closed, so this has to happen
            // before the callback returns and the temporary file is put in place.
            file.close();
            return true;
        },
        before_replacing);
}
