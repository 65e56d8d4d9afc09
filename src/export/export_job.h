#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "export/workbook_export.h"

// Which rows an export takes: the chosen day's (Export) or every row (Export All).
enum class ExportScope { day, all };

enum class ExportOutcome { written, no_rows, cancelled, failed };

// Rows written so far, and rows to write.
using ExportProgress = std::function<void(long long written, long long total)>;

// One Export or Export All, runnable on any thread: every store query it makes
// opens a connection of its own there. cancel() may come from another thread;
// the export then stops at its next row, or before the finished workbook
// replaces the earlier one, and leaves that earlier file as it was.
class ExportJob {
public:
    ExportJob(ExportScope scope, std::string date_text, const EditionTexts& texts);

    ExportOutcome run(const ExportProgress& progress);
    void cancel() { cancelled_ = true; }
    // Why the last run failed.
    const std::string& failure() const { return failure_; }

private:
    long long rows_to_write() const;
    RowSource counted_rows(const ExportProgress& progress, long long total) const;
    void stop_when_cancelled() const;

    ExportScope scope_;
    std::string date_text_;
    const EditionTexts& texts_;
    std::atomic<bool> cancelled_{false};
    std::string failure_;
};
