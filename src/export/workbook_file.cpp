#include "export/workbook_file.h"

#include <cstdio>
#include <random>
#include <sstream>
#include <string_view>

#include "export/export_folder.h"
#include "export/workbook_export.h"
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

void remove_quietly(const std::filesystem::path& file)
{
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

WorkbookFile::WorkbookFile(const std::filesystem::path& file)
{
    // Claimed private before the writer uses it (which keeps the file's
    // mode), and never shared by two exports.
    create_private_file(file);
    create_private_folder(workbook_scratch_folder_name);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The writer copies the name.
    options.tmpdir = const_cast<char*>(workbook_scratch_folder_name);
    workbook_ = workbook_new_opt(file.string().c_str(), &options);
    if (workbook_ == nullptr) {
        throw ExportError(file.string() + ": cannot start a workbook");
    }
}

WorkbookFile::~WorkbookFile()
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

void WorkbookFile::close()
{
    const lxw_error result = workbook_close(workbook_);
    // Closing frees the workbook whether or not the file got written.
    workbook_ = nullptr;
    check_written(result);
}

void check_written(lxw_error result)
{
    if (result != LXW_NO_ERROR) {
        throw ExportError(lxw_strerror(result));
    }
}

bool replace_when_written(const std::filesystem::path& target,
                          const std::function<bool(const std::filesystem::path& temporary)>& write,
                          const std::function<void()>& before_replacing)
{
    const std::filesystem::path temporary = temporary_name(target);
    try {
        if (!write(temporary)) {
            remove_quietly(temporary);
            return false;
        }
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

bool is_unfinished_workbook_name(const std::string& name)
{
    return name.size() > temporary_suffix.size() + 1 && name.front() == temporary_prefix
           && name.ends_with(temporary_suffix);
}
