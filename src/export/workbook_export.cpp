#include "export/workbook_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>

#include "export/export_folder.h"

namespace {

// Beside the target, so that the final rename stays on one file system.
std::filesystem::path temporary_name(const std::filesystem::path& target)
{
    std::random_device random;
    std::ostringstream name;
    name << '~' << target.filename().string() << '.' << std::hex << random() << random()
         << ".tmp";
    return target.parent_path() / name.str();
}

VisibleCells header_cells(const ExportHeader& header)
{
    VisibleCells cells;
    std::copy(header.begin(), header.end(), cells.begin());
    return cells;
}

// One worksheet filled row by row in constant-memory mode. Abandoned
// unfinished, it is freed without writing anything.
class StreamingWorkbook {
public:
    StreamingWorkbook(const std::filesystem::path& file, const ExportHeader& header)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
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
        add_row(header_cells(header), bold_);
    }

    ~StreamingWorkbook()
    {
        if (workbook_ != nullptr) {
            lxw_workbook_free(workbook_);
        }
    }

    StreamingWorkbook(const StreamingWorkbook&) = delete;
    StreamingWorkbook& operator=(const StreamingWorkbook&) = delete;

    void add(const ReadingRecord& row)
    {
        add_row(visible_cells(row), nullptr);
    }

    void finish()
    {
        const lxw_error result = workbook_close(workbook_);
        // Closing frees the workbook whether or not the file got written.
        workbook_ = nullptr;
        check(result);
    }

private:
    void add_row(const VisibleCells& values, lxw_format* format)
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

    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_row_t next_row_ = 0;
};

// Claims the temporary name before the writer uses it, so that a folder that
// takes no files fails here with its reason, and two exports never share a name.
void claim(const std::filesystem::path& file)
{
    std::FILE* claimed = std::fopen(file.string().c_str(), "wbx");
    if (claimed == nullptr) {
        throw std::filesystem::filesystem_error("cannot create", file,
                                                std::error_code(errno, std::generic_category()));
    }
    std::fclose(claimed);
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

bool write_workbook(const std::filesystem::path& target, const ExportHeader& header,
                    const RowSource& rows, const std::function<void()>& before_replacing)
{
    const std::filesystem::path temporary = temporary_name(target);
    // Started at the first row, so that no rows means no file at all.
    std::optional<StreamingWorkbook> workbook;
    try {
        rows([&](const ReadingRecord& row) {
            if (!workbook) {
                claim(temporary);
                workbook.emplace(temporary, header);
            }
            workbook->add(row);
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

bool export_readings(const std::string& date_text, const ExportHeader& header,
                     const RowSource& rows, const std::function<void()>& before_replacing)
{
    make_export_folder();
    return write_workbook(export_file_name(date_text), header, rows, before_replacing);
}
