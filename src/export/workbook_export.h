#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "editions/edition_texts.h"
#include "readings/store.h"

// Hands the rows to export, oldest first, to the visitor one at a time.
using RowSource = std::function<void(const RowVisitor&)>;

class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "data_log/dd_mm_yyyy.xlsx" for the date text "dd-mm-yyyy".
std::string export_file_name(const std::string& date_text);

// A workbook whose first worksheet, under the writer's default name, holds
// the edition's header in bold in row 1, then the first seven fields of each
// row as text cells, as stored; a second sheet sums the rows up per hour and
// class, with a chart (summary_sheet.h). Rows go to disk as the source yields them, so memory stays flat
// however many there are. The workbook is completed under a temporary name
// beside target and then renamed over it: a failure (of the source, the
// writer or the disk) leaves an earlier file of that name as it was, and no
// temporary file. Returns false, having written nothing, when the source
// yields no row. Errors reach the caller as exceptions. before_replacing
// runs once the workbook is complete, before it takes the target's place; an
// exception from it abandons the workbook as any failure does.
bool write_workbook(const std::filesystem::path& target, const EditionTexts& texts,
                    const RowSource& rows, const std::function<void()>& before_replacing = {});

// Export or Export All: makes data_log when missing, then writes the
// workbook named after the date text. Returns false when there were no rows.
bool export_readings(const std::string& date_text, const EditionTexts& texts,
                     const RowSource& rows, const std::function<void()>& before_replacing = {});

// The whole site's rows, each with the name of the console that recorded it.
using SiteRowVisitor = std::function<void(const std::string& console, const ReadingRecord& row)>;
using SiteRowSource = std::function<void(const SiteRowVisitor&)>;

// "data_log/site_dd_mm_yyyy.xlsx": beside the console's own export of that
// day, which it leaves alone.
std::string site_export_file_name(const std::string& date_text);

// As write_workbook, with the console's name as an extra first column.
bool write_site_workbook(const std::filesystem::path& target, std::string_view console_heading,
                         const EditionTexts& texts, const SiteRowSource& rows,
                         const std::function<void()>& before_replacing = {});

// Export with Whole site ticked: as export_readings, to site_export_file_name.
bool export_site_readings(const std::string& date_text, std::string_view console_heading,
                          const EditionTexts& texts, const SiteRowSource& rows,
                          const std::function<void()>& before_replacing = {});

// Removes the workbooks that exports in data_log left unfinished: those of
// a run cut short (a power cut), or still being written when the program
// ends, and what the workbook writer left in workbook_scratch. They hold
// readings like any export.
void remove_unfinished_exports();
