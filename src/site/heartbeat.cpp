#include "site/heartbeat.h"

#include <iostream>

#include <QDateTime>
#include <QTimeZone>

#include "site/site_status_sql.h"

namespace {

using namespace std::chrono_literals;

constexpr auto statement_limit = 10s;
// How long a site that refused the row waits for its administrator.
constexpr auto refused_retry = std::chrono::minutes(5);
// A stopping console waits no longer than this for its last row.
constexpr auto stop_limit = 2s;

// $4: the console's clock when it sent the row; the server takes the
// difference from its own when the statement arrives. $6: the first row on
// this connection, which asks for a new online spell by writing no moment;
// kelvaro_status_seen stamps every moment, the spell's start included.
constexpr const char* beat_statement =
    "INSERT INTO console_status AS s (console, last_seen, link, link_since, waiting, clock_offset_ms, "
    "stopped_at, online_since, heartbeat_seconds) "
    "VALUES ($1, now(), $2, now(), $3::integer, "
    "round(extract(epoch FROM ($4::timestamptz - statement_timestamp())) * 1000)::bigint, NULL, NULL, "
    "$5::integer) "
    "ON CONFLICT (console) DO UPDATE SET link = EXCLUDED.link, waiting = EXCLUDED.waiting, "
    "clock_offset_ms = EXCLUDED.clock_offset_ms, stopped_at = NULL, "
    "heartbeat_seconds = EXCLUDED.heartbeat_seconds, "
    "online_since = CASE WHEN $6::boolean THEN NULL ELSE s.online_since END "
    "RETURNING clock_offset_ms";

constexpr const char* stop_statement = "UPDATE console_status SET stopped_at = now() WHERE console = $1";

std::string iso_text(std::chrono::system_clock::time_point moment)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), QTimeZone::utc()).toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace

Heartbeat::Heartbeat(std::string console, std::chrono::seconds period, WallClock clock)
    : console_(std::move(console)), period_(period), clock_(std::move(clock))
{
}

void Heartbeat::set_link(ScannerLink link)
{
    if (link_.exchange(link) != link) {
        link_changed_ = true;
    }
}

void Heartbeat::reconnected()
{
    new_connection_ = true;
    table_ready_ = false;
}

bool Heartbeat::due() const
{
    if (retry_at_) {
        return std::chrono::steady_clock::now() >= *retry_at_;
    }
    return new_connection_ || link_changed_ || std::chrono::steady_clock::now() - last_beat_ >= period_;
}

void Heartbeat::beat_if_due(PGconn* connection, const std::function<long()>& waiting,
                            const StopRequested& stop)
{
    if (!due()) {
        return;
    }
    retry_at_.reset();
    try {
        ensure_table(connection, stop);
        write(connection, waiting(), stop);
    } catch (const SiteServerError& error) {
        if (error.sqlstate().empty()) {
            throw;
        }
        refused(error);
    }
}

// The table made when missing and this login may, consoles starting at once
// taking turns as for the readings table.
void Heartbeat::ensure_table(PGconn* connection, const StopRequested& stop)
{
    if (table_ready_) {
        return;
    }
    try {
        run_on_site(connection, "BEGIN", {}, statement_limit, stop);
        run_on_site(connection, "SELECT pg_advisory_xact_lock(hashtext('kelvaro site schema'))", {},
                    statement_limit, stop);
        const SiteResult absent =
            run_on_site(connection, "SELECT to_regclass('console_status') IS NULL", {}, statement_limit, stop);
        if (std::string(PQgetvalue(absent.get(), 0, 0)) == "t") {
            run_on_site(connection, site_status_sql, {}, statement_limit, stop);
        }
        run_on_site(connection, "COMMIT", {}, statement_limit, stop);
    } catch (const SiteServerError& error) {
        if (!error.sqlstate().empty()) {
            run_on_site(connection, "ROLLBACK", {}, statement_limit, stop);
        }
        throw;
    }
    table_ready_ = true;
}

void Heartbeat::write(PGconn* connection, long waiting, const StopRequested& stop)
{
    link_changed_ = false;
    const ScannerLink link = link_;
    const SiteResult result = run_on_site(
        connection, beat_statement,
        {console_, scanner_link_word(link), std::to_string(waiting), iso_text(clock_()),
         std::to_string(period_.count()), new_connection_ ? "true" : "false"},
        statement_limit, stop);
    new_connection_ = false;
    written_ = true;
    last_beat_ = std::chrono::steady_clock::now();
    offset_ = std::chrono::milliseconds(std::stoll(PQgetvalue(result.get(), 0, 0)));
    if (const long days = clock_off_days(); days != 0 && !clock_told_) {
        clock_told_ = true;
        std::cerr << "Kelvaro: site: this PC's clock is " + std::to_string(days < 0 ? -days : days) + " days "
                         + (days < 0 ? "behind" : "ahead of") + " the site server's\n"
                  << std::flush;
    }
}

long Heartbeat::clock_off_days() const
{
    if (!offset_ || std::chrono::abs(*offset_) <= clock_warning) {
        return 0;
    }
    return static_cast<long>(std::chrono::round<std::chrono::days>(*offset_).count());
}

void Heartbeat::refused(const SiteServerError& error)
{
    link_changed_ = true;  // what the site missed goes with the next try
    retry_at_ = std::chrono::steady_clock::now() + refused_retry;
    std::cerr << std::string("Kelvaro: site: status not written, the site refused it "
                             "(its administrator runs site_status.sql and site_role.sql): ")
                     + error.what() + "\n"
              << std::flush;
}

void Heartbeat::stopped(PGconn* connection)
{
    if (!written_) {
        return;
    }
    try {
        run_on_site(connection, stop_statement, {console_}, stop_limit, [] { return false; });
    } catch (const SiteServerError&) {
        // Without the row's stop, the desk shows the console offline once it has aged.
    }
}
