/*
 * Runs an export of one day or of all readings, with progress and cancelling, and turns exceptions
 * into outcomes. run counts the rows first, then hands export_readings a row source that wraps the
 * store's visit functions. Each row passes through that wrapper, which checks for a cancel,
 * forwards the row and counts it.
 */
#include "export/export_job.h"

#include <algorithm>
#include <exception>

#include "readings/store.h"

namespace {

// Often enough for a smooth bar, seldom enough not to flood its receiver.
constexpr long long progress_step = 1000;

// Not a std::exception, so run can tell a cancel from a failure.
struct Cancelled {};

}  // namespace

ExportJob::ExportJob(ExportScope scope, std::string date_text, const EditionTexts& texts,
                     ExportCancelled cancelled)
    : scope_(scope), date_text_(std::move(date_text)), texts_(texts), cancelled_(std::move(cancelled))
{
}

ExportOutcome ExportJob::run(const ExportProgress& progress)
{
    try {
        const long long total = rows_to_write();
        const bool written = export_readings(date_text_, texts_, counted_rows(progress, total),
                                             [this] { stop_when_cancelled(); });
        return written ? ExportOutcome::written : ExportOutcome::no_rows;
    } catch (const Cancelled&) {
        return ExportOutcome::cancelled;
    } catch (const std::exception& error) {
        failure_ = error.what();
        return ExportOutcome::failed;
    }
}

long long ExportJob::rows_to_write() const
{
    return scope_ == ExportScope::all ? row_count() : row_count_of_day(date_text_);
}

// Readings stored after the count are exported too, so the total grows with them.
RowSource ExportJob::counted_rows(const ExportProgress& progress, long long total) const
{
    // progress and total are copied into the source, but this is only a pointer, so the job must
    // outlive it.
    return [this, progress, total](const RowVisitor& visit) {
        long long written = 0;
        const RowVisitor counted = [&](const ReadingRecord& row) {
            stop_when_cancelled();
            visit(row);
            ++written;
            if (written % progress_step == 0) {
                progress(written, std::max(written, total));
            }
        };
        progress(0, total);
        if (scope_ == ExportScope::all) {
            visit_all_rows(counted);
        } else {
            visit_rows_of_day(date_text_, counted);
        }
        // Reports what the steps of 1000 leave over: 2500 rows give 1000, 2000 and then 2500.
        progress(written, std::max(written, total));
    };
}

void ExportJob::stop_when_cancelled() const
{
    if (cancelled_()) {
        throw Cancelled{};
    }
}
