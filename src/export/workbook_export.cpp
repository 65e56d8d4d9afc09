#include "export/workbook_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "export/export_folder.h"
#include "export/summary_sheet.h"
#include "readings/hour_buckets.h"
#include "readings/private_files.h"

namespace {

constexpr char temporary_prefix = '~';
constexpr std::string_view temporary_suffix = ".tmp";

// Beside the target, so that the final rename stays on one file system.
std::filesystem::path temporary_name(const std::filesystem::path& target)
{
    std::random_device random;
    std::ostringstream name;
    name << temporary_prefix << target.filename().string() << '.' << std::hex << random()
         << random() << temporary_suffix;
    return target.parent_path() / name.str();
}

bool is_temporary_name(const std::string& name)
{
    return name.size() > temporary_suffix.size() + 1 && name.front() == temporary_prefix
           && name.ends_with(temporary_suffix);
}

// The readings sheet filled row by row in constant-memory mode, and the
// summary sheet of the same rows added when it is finished. Abandoned
// unfinished, it is freed without writing anything.
class StreamingWorkbook {
public:
    StreamingWorkbook(const std::filesystem::path& file, const std::vector<std::string>& header,
                      const EditionTexts& texts)
        : texts_(texts)
    {
        create_private_folder(workbook_scratch_folder_name);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // The writer copies the name.
        options.tmpdir = const_cast<char*>(workbook_scratch_folder_name);
        workbook_ = workbook_new_opt(file.string().c_str(), &options);
        if (workbook_ == nullptr) {
            throw ExportError(file.string() + ": cannot start a workbook");
        }
        sheet_ = workbook_add_worksheet(workbook_, nullptr);
        if (sheet_ == nullptr) {
            throw ExportError(file.string() + ": cannot add a worksheet");
        }
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
        add_row(header, bold_);
    }

    ~StreamingWorkbook()
    {
        if (workbook_ == nullptr) {
            return;
        }
        // Freeing leaves each sheet's scratch file open: on Windows it is
        // removed only when closed, and would stay in workbook_scratch.
        lxw_worksheet* sheet = nullptr;
        LXW_FOREACH_WORKSHEET(sheet, workbook_)
        {
            if (sheet->optimize_tmpfile != nullptr) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
        }
        lxw_workbook_free(workbook_);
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
        add_summary_sheet(workbook_, buckets_.totals(), texts_);
        const lxw_error result = workbook_close(workbook_);
        // Closing frees the workbook whether or not the file got written.
        workbook_ = nullptr;
        check(result);
    }

private:
    void add_row(const std::vector<std::string>& values, lxw_format* format)
    {
        for (lxw_col_t column = 0; column < values.size(); ++column) {
            check(worksheet_write_string(sheet_, next_row_, column, values[column].c_str(), format));
        }
        ++next_row_;
    }

    static void check(lxw_error result)
    {
        if (result != LXW_NO_ERROR) {
            throw ExportError(lxw_strerror(result));
        }
    }

    const EditionTexts& texts_;
    HourBuckets buckets_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_row_t next_row_ = 0;
};

// Claims the temporary name, private, before the writer uses it (which
// keeps the file's mode), so that a folder that takes no files fails here
// with its reason, and two exports never share a name.
void claim(const std::filesystem::path& file)
{
    create_private_file(file);
}

void remove_quietly(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

std::string export_file_name(const std::string& date_text)
{
    std::string stem = date_text;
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
    const std::filesystem::path temporary = temporary_name(target);
    // Started at the first row, so that no rows means no file at all.
    std::optional<StreamingWorkbook> workbook;
    try {
        rows([&](const ReadingRecord& row, std::optional<std::string_view> leading) {
            if (!workbook) {
                claim(temporary);
                workbook.emplace(temporary, header, texts);
            }
            workbook->add(row, leading);
        });
        if (!workbook) {
            return false;
        }
        workbook->finish();
        if (before_replacing) {
            before_replacing();
        }
        std::filesystem::rename(temporary, target);
    } catch (...) {
        remove_quietly(temporary);
        throw;
    }
    return true;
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
    std::vector<std::string> headings{std::string(console_heading)};
    headings.insert(headings.end(), texts.export_header.begin(), texts.export_header.end());
    const auto each_row = [&](const LeadingRowVisitor& visit) {
        rows([&](const std::string& console, const ReadingRecord& row) { visit(row, console); });
    };
    return write_rows(target, headings, texts, each_row, before_replacing);
}

std::string site_export_file_name(const std::string& date_text)
{
    const std::filesystem::path day = export_file_name(date_text);
    return (day.parent_path() / ("site_" + day.filename().string())).generic_string();
}

bool export_site_readings(const std::string& date_text, std::string_view console_heading,
                          const EditionTexts& texts, const SiteRowSource& rows,
                          const std::function<void()>& before_replacing)
{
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
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(export_folder_name, error)) {
        if (is_temporary_name(entry.path().filename().string())) {
            remove_quietly(entry.path());
        }
    }
    // The writer's scratch files outlive a process that was killed mid-export.
    for (const auto& entry : std::filesystem::directory_iterator(workbook_scratch_folder_name, error)) {
        remove_quietly(entry.path());
    }
}
