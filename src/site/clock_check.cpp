#include "site/clock_check.h"

#include <string>

#include <QDateTime>
#include <QTimeZone>

namespace {

using namespace std::chrono_literals;

constexpr auto statement_limit = 10s;

// $1: this PC's clock as the statement leaves; the server's own when it
// arrives. The link's delay counts against the PC, by milliseconds.
constexpr const char* offset_statement =
    "SELECT round(extract(epoch FROM ($1::timestamptz - statement_timestamp())))::bigint";

std::string iso_text(std::chrono::system_clock::time_point moment)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), QTimeZone::utc()).toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace

ClockCheck::ClockCheck(WallClock clock) : clock_(std::move(clock)) {}

void ClockCheck::measure_if_due(PGconn* connection, const StopRequested& stop)
{
    const auto now = std::chrono::steady_clock::now();
    if (due_at_ && now < *due_at_) {
        return;
    }
    const SiteResult result = run_on_site(connection, offset_statement, {iso_text(clock_())}, statement_limit, stop);
    offset_ = std::chrono::seconds(std::stoll(PQgetvalue(result.get(), 0, 0)));
    due_at_ = now + period;
}
