#pragma once

#include <functional>
#include <string>

#include "export/workbook_export.h"

// Which rows an export takes: the chosen day's (Export) or every row (Export All).
enum class ExportScope { day, all };

enum class ExportOutcome { written, no_rows, cancelled, failed };

// Rows written so far, and rows to write.
using ExportProgress = std::function<void(long long written, long long total)>;

// Asked between rows: true stops the export.
using ExportCancelled = std::function<bool()>;

// One Export or Export All, runnable on any thread: every store query it makes
// opens a connection of its own there. Once cancelled (which another thread
// may decide) the export stops at its next row, or before the finished
// workbook replaces the earlier one, and leaves that earlier file as it was.
class ExportJob {
public:
    ExportJob(ExportScope scope, std::string date_text, const EditionTexts& texts,
              ExportCancelled cancelled);

    ExportOutcome run(const ExportProgress& progress);
    // Why the last run failed.
    const std::string& failure() const { return failure_; }

private:
    long long rows_to_write() const;
    RowSource counted_rows(const ExportProgress& progress, long long total) const;
    void stop_when_cancelled() const;

    ExportScope scope_;
    std::string date_text_;
    const EditionTexts& texts_;
    ExportCancelled cancelled_;
    std::string failure_;
};
