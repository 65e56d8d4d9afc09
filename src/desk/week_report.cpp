#include "desk/week_report.h"

#include <chrono>
#include <exception>

#include "desk/week_figures.h"
#include "desk/week_workbook.h"
#include "export/export_folder.h"
#include "readings/audit_trail.h"
#include "site/site_server.h"

namespace {

using namespace std::chrono_literals;

constexpr auto connect_limit = 10s;
constexpr auto audit_limit = 10s;

struct Cancelled {};

const char* const audit_sql =
    "INSERT INTO audit (audit_id, console, at, action, detail) VALUES (gen_random_uuid(), $1, now(), $2, $3)";

}  // namespace

WeekReportJob::WeekReportJob(std::string connection, std::string desk_name, IsoWeek week,
                             const EditionTexts& texts, ExportCancelled cancelled)
    : connection_(std::move(connection)), desk_name_(std::move(desk_name)), week_(week), texts_(texts),
      cancelled_(std::move(cancelled))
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
    try {
        progress(0, total);
        const SiteConnection site = connect_to_site(connection_, connect_limit, stop);
        const std::vector<ConsoleWeek> consoles = week_figures(site.get(), week_, stop, step);
        total += static_cast<long long>(consoles.size());
        make_export_folder();
        write_week_workbook(file(), week_, consoles, texts_, step, [&] {
            stop_when_cancelled();
            run_on_site(site.get(), audit_sql,
                        {desk_name_, std::string(audit_action::week_reported), "week " + week_.name()}, audit_limit,
                        stop);
        });
        return WeekReportOutcome::written;
    } catch (const Cancelled&) {
        return WeekReportOutcome::cancelled;
    } catch (const std::exception& error) {
        if (cancelled_()) {
            return WeekReportOutcome::cancelled;
        }
        failure_ = error.what();
        return WeekReportOutcome::failed;
    }
}
