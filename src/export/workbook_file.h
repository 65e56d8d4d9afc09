#pragma once

#include <filesystem>
#include <functional>

#include <xlsxwriter.h>

// One workbook being written to disk, as every export writes one: the file
// claimed private before the writer opens it, the writer's scratch files in
// workbook_scratch, and nothing left behind when it is abandoned.
class WorkbookFile {
public:
    // Claims file (so that a folder that takes no files fails here, with its
    // reason) and starts a workbook there, in constant-memory mode: each
    // sheet's rows go to disk in order, so memory stays flat. Throws
    // ExportError, or std::system_error when the file cannot be claimed.
    explicit WorkbookFile(const std::filesystem::path& file);
    // Unclosed, the workbook is freed without writing anything.
    ~WorkbookFile();
    WorkbookFile(const WorkbookFile&) = delete;
    WorkbookFile& operator=(const WorkbookFile&) = delete;

    lxw_workbook* get() const { return workbook_; }
    // Writes the file. Throws ExportError.
    void close();

private:
    lxw_workbook* workbook_ = nullptr;
};

// Throws ExportError when the writer refused.
void check_written(lxw_error result);

// Has write fill a temporary file beside target, then renames it over
// target: a failure (of write, the writer or the disk) leaves an earlier
// file of that name as it was, and no temporary file. write returns false
// when it had nothing to write; then nothing is written and false returned.
// before_replacing runs once the file is complete, before it takes the
// target's place; an exception from it abandons the file as any failure does.
bool replace_when_written(const std::filesystem::path& target,
                          const std::function<bool(const std::filesystem::path& temporary)>& write,
                          const std::function<void()>& before_replacing);

// A temporary file replace_when_written left, by its name.
bool is_unfinished_workbook_name(const std::string& name);
