/*
 * Runs the week's queries, the workbook and the audit row as one cancellable sequence, and turns
 * what is thrown on the way into an outcome. One connection serves both the figures and the audit
 * transaction, which opens only when the finished workbook is about to take its place and commits
 * after it has. The two flags in run record how far that got; they decide between cancelled and
 * failed, and which failure text is kept.
 */
#include "desk/week_report.h"

#include <chrono>
#include <exception>
#include <system_error>

#include "desk/week_figures.h"
#include "desk/week_workbook.h"
#include "editions/qt_text.h"
#include "export/export_folder.h"
#include "readings/audit_trail.h"
#include "site/site_server.h"

namespace {

using namespace std::chrono_literals;

constexpr auto connect_limit = 10s;
constexpr auto audit_limit = 10s;

// Not a std::exception, so a handler for those cannot take a cancel for a failure.
struct Cancelled {};

const char* const audit_sql =
    "INSERT INTO audit (audit_id, console, at, action, detail) VALUES (gen_random_uuid(), $1, now(), $2, $3)";

}  // namespace

WeekReportJob::WeekReportJob(std::string connection, std::string desk_name, IsoWeek week, QTimeZone zone,
                             const EditionTexts& texts, ExportCancelled cancelled)
    : connection_(std::move(connection)), desk_name_(std::move(desk_name)), week_(week), zone_(std::move(zone)),
      texts_(texts), cancelled_(std::move(cancelled))
{
}

std::string WeekReportJob::file() const
{
    return week_workbook_name(week_);
}

WeekReportOutcome WeekReportJob::run(const ExportProgress& progress)
{
    const auto stop = [this] { return cancelled_(); };
    const auto stop_when_cancelled = [this] {
        if (cancelled_()) {
            throw Cancelled{};
        }
    };
    long long done = 0;
    // The sheets are known once the consoles are: the summary and one each.
    long long total = week_figures_steps + 1;
    const auto step = [&] {
        stop_when_cancelled();
        progress(++done, total);
    };
    // Set once the audit row waits, uncommitted, for the rename; then once
    // the workbook is in place.
    bool replacing = false;
    bool replaced = false;
    try {
        progress(0, total);
        const SiteConnection site = connect_to_site(connection_, connect_limit, stop);
        const std::vector<ConsoleWeek> consoles = week_figures(site.get(), week_, zone_, stop, step);
        // With 3 consoles the total goes from 6 to 9: five queries, the summary and three sheets.
        total += static_cast<long long>(consoles.size());
        make_export_folder();
        // A failure before the commit ends the connection, which rolls the
        // audit row back.
        write_week_workbook(file(), week_, zone_.id().toStdString(), consoles, texts_, step, [&] {
            stop_when_cancelled();
            run_on_site(site.get(), "BEGIN", {}, audit_limit, stop);
            run_on_site(site.get(), audit_sql,
                        {desk_name_, std::string(audit_action::week_reported), "week " + week_.name()}, audit_limit,
                        stop);
            // Set last, so that a refused BEGIN or INSERT is reported in its own words and not as
            // a workbook that could not be replaced.
            replacing = true;
        });
        replaced = true;
        // Too late to cancel: the workbook is in place.
        run_on_site(site.get(), "COMMIT", {}, audit_limit, [] { return false; });
        return WeekReportOutcome::written;
    } catch (const Cancelled&) {
        return WeekReportOutcome::cancelled;
    } catch (const std::exception& error) {
        // A site call cut short by stop may end in an ordinary exception, which still counts as
        // cancelled. Once the workbook is in place it does not: the file has changed.
        if (cancelled_() && !replaced) {
            return WeekReportOutcome::cancelled;
        }
        // replacing stays true after the rename, so replaced has to be tested first.
        failure_ = replaced    ? std::string("written, but the site did not confirm its audit row: ") + error.what()
                   : replacing ? not_replaced(error)
                               : error.what();
        return WeekReportOutcome::failed;
    }
}

std::string WeekReportJob::not_replaced(const std::exception& error) const
{
    // what() of a system_error can add context to the reason; the code's message is the reason
    // alone.
    const auto* system = dynamic_cast<const std::system_error*>(&error);
    const std::string reason = system != nullptr ? system->code().message() : error.what();
    return utf8(qtext(texts_.week_not_replaced).arg(qtext(file()), qtext(reason)));
}
