/*
 * Turns hourly reading counts into a worksheet holding a table and a stacked column chart drawn
 * from that table's cells. The table and the chart share the row constants and class_column, so
 * the ranges the chart refers to are the cells write_table fills. Moving one without the other
 * would make the chart plot the wrong cells.
 */
#include "export/summary_sheet.h"

#include <string>

#include "export/workbook_export.h"

namespace {

// Rows count from zero and row 0 holds the headings, so hour 0 sits in row 1 and hour 23 in row
// 24.
constexpr lxw_row_t first_hour_row = 1;
constexpr lxw_row_t last_hour_row = first_hour_row + hours_in_day - 1;
constexpr lxw_col_t hour_column = 0;
// The chart stands right of the table, at G2.
constexpr lxw_row_t chart_row = 1;
constexpr lxw_col_t chart_column = 6;

void check(lxw_error result)
{
    if (result != LXW_NO_ERROR) {
        throw ExportError(lxw_strerror(result));
    }
}

// "#ff7ff4" as the writer's 0xRRGGBB.
lxw_color_t colour_of(ReadingStatus status)
{
    // The first character is dropped and the rest read in base 16. Text with no hex digit there
    // makes stoul throw std::invalid_argument, not ExportError.
    return static_cast<lxw_color_t>(std::stoul(std::string(status_colour(status).substr(1)), nullptr, 16));
}

lxw_col_t class_column(std::size_t index)
{
    // Column 0 is the hour, so index 0 goes to column 1 and index 1 to column 2.
    return static_cast<lxw_col_t>(hour_column + 1 + index);
}

void write_table(lxw_worksheet* sheet, lxw_format* bold, const HourlyCounts& counts,
                 const EditionTexts& texts)
{
    check(worksheet_write_string(sheet, 0, hour_column, std::string(texts.summary_hour_heading).c_str(), bold));
    for (std::size_t index = 0; index < all_statuses.size(); ++index) {
        // Headings are matched to classes by position alone: they must keep the order of
        // all_statuses, or they would stand over another class's counts.
        check(worksheet_write_string(sheet, 0, class_column(index),
                                     std::string(texts.summary_class_headings[index]).c_str(), bold));
    }
    // Goes strictly downwards: in constant-memory mode the writer flushes a row once a later one
    // begins, and refuses to go back to it.
    for (int hour = 0; hour < hours_in_day; ++hour) {
        const auto row = static_cast<lxw_row_t>(first_hour_row + hour);
        check(worksheet_write_number(sheet, row, hour_column, hour, nullptr));
        for (std::size_t index = 0; index < all_statuses.size(); ++index) {
            const auto count = counts[static_cast<std::size_t>(hour)][all_statuses[index]];
            check(worksheet_write_number(sheet, row, class_column(index), static_cast<double>(count), nullptr));
        }
    }
}

void add_chart(lxw_workbook* workbook, lxw_worksheet* sheet, const std::string& sheet_name,
               const EditionTexts& texts)
{
    lxw_chart* chart = workbook_add_chart(workbook, LXW_CHART_COLUMN_STACKED);
    if (chart == nullptr) {
        throw ExportError("cannot add the summary chart");
    }
    for (std::size_t index = 0; index < all_statuses.size(); ++index) {
        // Added without ranges, which are set by number below. Rows 1 to 24 of column 0 stand for
        // the cells A2 to A25.
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        if (series == nullptr) {
            throw ExportError("cannot add a series to the summary chart");
        }
        chart_series_set_categories(series, sheet_name.c_str(), first_hour_row, hour_column, last_hour_row,
                                    hour_column);
        chart_series_set_values(series, sheet_name.c_str(), first_hour_row, class_column(index), last_hour_row,
                                class_column(index));
        // Refers to the heading cell in row 0, so the legend shows the same text as the table.
        chart_series_set_name_range(series, sheet_name.c_str(), 0, class_column(index));
        lxw_chart_fill fill{};
        fill.color = colour_of(all_statuses[index]);
        chart_series_set_fill(series, &fill);
    }
    chart_title_set_name(chart, std::string(texts.summary_chart_title).c_str());
    chart_axis_set_name(chart->x_axis, std::string(texts.summary_hour_heading).c_str());
    chart_axis_set_name(chart->y_axis, std::string(texts.summary_count_axis).c_str());
    lxw_chart_options placement{};
    placement.x_scale = 1.5;
    placement.y_scale = 1.5;
    check(worksheet_insert_chart_opt(sheet, chart_row, chart_column, chart, &placement));
}

}  // namespace

void add_summary_sheet(lxw_workbook* workbook, const HourlyCounts& counts, const EditionTexts& texts)
{
    // The chart's ranges name their sheet, so the worksheet and add_chart must be given this same
    // string.
    const std::string name(texts.summary_sheet_name);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str());
    if (sheet == nullptr) {
        throw ExportError("cannot add the summary sheet");
    }
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    write_table(sheet, bold, counts, texts);
    add_chart(workbook, sheet, name, texts);
}
