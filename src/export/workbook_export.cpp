/*
 * Streams readings into .xlsx workbooks and swaps each finished one into place. The two public
 * writers adapt their sources, with or without a console name, to one visitor shape that
 * write_rows passes to a StreamingWorkbook. That object writes each row to the first sheet and
 * counts it for the summary in the same pass, so the source is run only once. Its finish must come
 * last, as it adds the summary and closes the file. The temporary name and the final rename belong
 * to replace_when_written.
 */
#include "export/workbook_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "export/export_folder.h"
#include "export/summary_sheet.h"
#include "export/workbook_file.h"
#include "readings/hour_buckets.h"

namespace {

// The readings sheet filled row by row in constant-memory mode, and the
// summary sheet of the same rows added when it is finished. Abandoned
// unfinished, it is freed without writing anything.
class StreamingWorkbook {
public:
    // file_ is already built when the body runs, so a throw from here on still frees the workbook
    // through its destructor.
    StreamingWorkbook(const std::filesystem::path& file, const std::vector<std::string>& header,
                      const EditionTexts& texts)
        : texts_(texts), file_(file)
    {
        sheet_ = workbook_add_worksheet(file_.get(), nullptr);
        if (sheet_ == nullptr) {
            throw ExportError(file.string() + ": cannot add a worksheet");
        }
        bold_ = workbook_add_format(file_.get());
        format_set_bold(bold_);
        // The header takes row 0 and leaves next_row_ at 1 for the first reading.
        add_row(header, bold_);
    }

    StreamingWorkbook(const StreamingWorkbook&) = delete;
    StreamingWorkbook& operator=(const StreamingWorkbook&) = delete;

    // The seven cells of the row, after the leading cell when one is given.
    void add(const ReadingRecord& row, std::optional<std::string_view> leading = std::nullopt)
    {
        std::vector<std::string> cells;
        if (leading) {
            cells.emplace_back(*leading);
        }
        const VisibleCells visible = visible_cells(row);
        cells.insert(cells.end(), visible.begin(), visible.end());
        add_row(cells, nullptr);
        buckets_.add(row);
    }

    void finish()
    {
        // The summary has to come before close, which frees the workbook and leaves sheet_ and
        // bold_ dangling: no row may be added afterwards.
        add_summary_sheet(file_.get(), buckets_.totals(), texts_);
        file_.close();
    }

private:
    void add_row(const std::vector<std::string>& values, lxw_format* format)
    {
        // The writer refuses rows beyond a sheet's 1,048,576. With the header in the first, the
        // 1,048,576th reading throws ExportError.
        for (lxw_col_t column = 0; column < values.size(); ++column) {
            check_written(worksheet_write_string(sheet_, next_row_, column, values[column].c_str(), format));
        }
        ++next_row_;
    }

    // Kept by reference until finish uses it, so the texts must outlive this object.
    const EditionTexts& texts_;
    WorkbookFile file_;
    HourBuckets buckets_;
    // This and bold_ belong to the workbook in file_ and are not freed here.
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_row_t next_row_ = 0;
};

}  // namespace

std::string export_file_name(const std::string& date_text)
{
    std::string stem = date_text;
    // Only the dashes change: text without one becomes the stem as it stands.
    std::replace(stem.begin(), stem.end(), '-', '_');
    return std::string(export_folder_name) + "/" + stem + ".xlsx";
}

namespace {

// Hands each row, with its leading cell if any, to the function given.
using LeadingRowVisitor =
    std::function<void(const ReadingRecord&, std::optional<std::string_view>)>;

bool write_rows(const std::filesystem::path& target, const std::vector<std::string>& header,
                const EditionTexts& texts, const std::function<void(const LeadingRowVisitor&)>& rows,
                const std::function<void()>& before_replacing)
{
    // The workbook is local to this function, so it is destroyed, and its files closed, before
    // replace_when_written renames or removes the temporary file. That holds for an exception from
    // the source too.
    const auto write = [&](const std::filesystem::path& temporary) {
        // Started at the first row, so that no rows means no file at all.
        std::optional<StreamingWorkbook> workbook;
        rows([&](const ReadingRecord& row, std::optional<std::string_view> leading) {
            if (!workbook) {
                workbook.emplace(temporary, header, texts);
            }
            workbook->add(row, leading);
        });
        // Still empty means the visitor was never called: no temporary file was made, and the
        // target is left alone.
        if (!workbook) {
            return false;
        }
        workbook->finish();
        return true;
    };
    return replace_when_written(target, write, before_replacing);
}

}  // namespace

bool write_workbook(const std::filesystem::path& target, const EditionTexts& texts,
                    const RowSource& rows, const std::function<void()>& before_replacing)
{
    const auto each_row = [&](const LeadingRowVisitor& visit) {
        rows([&](const ReadingRecord& row) { visit(row, std::nullopt); });
    };
    return write_rows(target, {texts.export_header.begin(), texts.export_header.end()}, texts, each_row,
                      before_replacing);
}

bool write_site_workbook(const std::filesystem::path& target, std::string_view console_heading,
                         const EditionTexts& texts, const SiteRowSource& rows,
                         const std::function<void()>& before_replacing)
{
    // The console's heading goes first because add puts the leading cell before the row's own,
    // which keeps headings and cells in line.
    std::vector<std::string> headings{std::string(console_heading)};
    headings.insert(headings.end(), texts.export_header.begin(), texts.export_header.end());
    const auto each_row = [&](const LeadingRowVisitor& visit) {
        // console is passed on as a view and copied into a cell during the call, so it need not
        // live longer than that.
        rows([&](const std::string& console, const ReadingRecord& row) { visit(row, console); });
    };
    return write_rows(target, headings, texts, each_row, before_replacing);
}

std::string site_export_file_name(const std::string& date_text)
{
    const std::filesystem::path day = export_file_name(date_text);
    // The prefix goes on the file name alone, not on the folder before it. generic_string keeps
    // the forward slash on Windows.
    return (day.parent_path() / ("site_" + day.filename().string())).generic_string();
}

bool export_site_readings(const std::string& date_text, std::string_view console_heading,
                          const EditionTexts& texts, const SiteRowSource& rows,
                          const std::function<void()>& before_replacing)
{
    // The folder must exist first, since the temporary file is created beside the target.
    make_export_folder();
    return write_site_workbook(site_export_file_name(date_text), console_heading, texts, rows,
                               before_replacing);
}

bool export_readings(const std::string& date_text, const EditionTexts& texts,
                     const RowSource& rows, const std::function<void()>& before_replacing)
{
    make_export_folder();
    return write_workbook(export_file_name(date_text), texts, rows, before_replacing);
}

void remove_unfinished_exports()
{
    // Listing errors land here, so a missing folder just gives an empty loop. A file that cannot
    // be removed does not stop the rest.
    std::error_code error;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(export_folder_name, error)) {
        // Goes by name alone and cannot tell an abandoned export from one still running, so none
        // should be under way.
        if (is_unfinished_workbook_name(entry.path().filename().string())) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
    // The writer's scratch files outlive a process that was killed mid-export.
    for (const auto& entry : std::filesystem::directory_iterator(workbook_scratch_folder_name, error)) {
        std::filesystem::remove(entry.path(), ignored);
    }
}
