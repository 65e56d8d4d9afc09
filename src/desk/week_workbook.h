#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desk/iso_week.h"
#include "desk/week_figures.h"
#include "editions/edition_texts.h"

// "data_log/site_week_2026-W50.xlsx".
std::string week_workbook_name(const IsoWeek& week);

// Removes the week workbooks a report cut short left unfinished in
// data_log, and nothing else: on a PC that is a gate as well, the console's
// own exports may be under way in the same folder.
void remove_unfinished_week_workbooks();

// The week's workbook at target: a summary sheet (the edition's summary
// sheet name) with one row per console of its counts, HIGH alarms
// acknowledged and not, hours offline and, for a name first heard that
// week, since when, then the time zone the days were cut in (zone_name);
// then one sheet per console, in
// the same order, of its readings per day (rows, Monday first, by date
// text) and hour (columns 0 to 23, then the day's total), with a stacked
// column chart of them. Written as every export is (workbook_file.h):
// an earlier file stays as it was until the new one is complete.
// sheet_done is called after each sheet. Throws ExportError.
void write_week_workbook(const std::filesystem::path& target, const IsoWeek& week, const std::string& zone_name,
                         const std::vector<ConsoleWeek>& consoles, const EditionTexts& texts,
                         const std::function<void()>& sheet_done,
                         const std::function<void()>& before_replacing);
