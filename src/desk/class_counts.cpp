#include "desk/class_counts.h"

#include <chrono>
#include <string>

#include <QTime>

namespace {

using namespace std::chrono_literals;

// A week of a busy site is a few hundred thousand rows: the index on
// taken_at answers it in well under this.
constexpr auto count_limit = 60s;

int count_cell(const PGresult* result, int row, int column)
{
    return std::stoi(PQgetvalue(result, row, column));
}

}  // namespace

const char* const class_counts_sql =
    "SELECT console, count(*),"
    " count(*) FILTER (WHERE class = 'LOW'),"
    " count(*) FILTER (WHERE class = 'NORMAL'),"
    " count(*) FILTER (WHERE class = 'SLIGHT'),"
    " count(*) FILTER (WHERE class = 'HIGH')"
    " FROM readings WHERE taken_at >= $1::timestamptz AND taken_at < $2::timestamptz"
    " GROUP BY console ORDER BY console";

// Console by console, so that each is one range of its (console, stored_at) index.
const char* const stored_counts_sql =
    "SELECT l.console, c.* FROM console_logins l CROSS JOIN LATERAL (SELECT count(*) AS total,"
    " count(*) FILTER (WHERE class = 'LOW'),"
    " count(*) FILTER (WHERE class = 'NORMAL'),"
    " count(*) FILTER (WHERE class = 'SLIGHT'),"
    " count(*) FILTER (WHERE class = 'HIGH')"
    " FROM readings r WHERE r.console = l.console"
    " AND r.stored_at >= $1::timestamptz AND r.stored_at < $2::timestamptz) c"
    " WHERE c.total > 0 ORDER BY l.console";

std::vector<std::string> class_counts_parameters(const QDateTime& from, const QDateTime& to)
{
    return {site_moment(from), site_moment(to)};
}

ConsoleCounts read_class_counts(const PGresult* result)
{
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        throw result_error(result);
    }
    ConsoleCounts counts;
    for (int row = 0; row < PQntuples(result); ++row) {
        counts[PQgetvalue(result, row, 0)] = {count_cell(result, row, 1), count_cell(result, row, 2),
                                              count_cell(result, row, 3), count_cell(result, row, 4),
                                              count_cell(result, row, 5)};
    }
    return counts;
}

ConsoleCounts class_counts(PGconn* connection, const QDateTime& from, const QDateTime& to,
                           const StopRequested& stop)
{
    const SiteResult result =
        run_on_site(connection, class_counts_sql, class_counts_parameters(from, to), count_limit, stop);
    return read_class_counts(result.get());
}

std::pair<QDateTime, QDateTime> local_day(const QDate& day)
{
    // Where the clocks change at midnight, Qt takes the first moment after
    // the gap: still the day's first.
    return {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))};
}

std::string site_moment(const QDateTime& moment)
{
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
}
