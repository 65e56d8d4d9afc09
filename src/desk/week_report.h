#pragma once

#include <exception>
#include <string>

#include <QTimeZone>

#include "desk/iso_week.h"
#include "editions/edition_texts.h"
#include "export/export_job.h"

enum class WeekReportOutcome { written, cancelled, failed };

// One week's workbook of the whole site, runnable on any thread: connects
// to the site with the desk's login (connection), reads the week's figures
// (week_figures.h) with its days cut in zone, writes week_workbook_name(week)
// under data_log, made when missing, and adds an audit row at the site
// under the desk's name, with the week and nothing personal. The audit row
// is committed only once the workbook has taken its place, and a row the
// site refuses leaves the earlier file as it was. Once cancelled (which
// another thread may decide) it stops at its next query or sheet, or before
// the finished workbook replaces an earlier one, and leaves that earlier
// file as it was. Progress counts queries and sheets.
class WeekReportJob {
public:
    WeekReportJob(std::string connection, std::string desk_name, IsoWeek week, QTimeZone zone,
                  const EditionTexts& texts, ExportCancelled cancelled);

    WeekReportOutcome run(const ExportProgress& progress);
    // Why the last run failed, in one line: in the edition's words when the
    // workbook could not replace the earlier one (open in another program).
    const std::string& failure() const { return failure_; }
    // Where it writes, relative to the working folder.
    std::string file() const;

private:
    std::string not_replaced(const std::exception& error) const;

    std::string connection_;
    std::string desk_name_;
    IsoWeek week_;
    QTimeZone zone_;
    const EditionTexts& texts_;
    ExportCancelled cancelled_;
    std::string failure_;
};
