#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QDate>
#include <QDateTime>

#include <libpq-fe.h>

#include "site/site_server.h"

// The site's readings per console and class between two moments. It counts
// by the stored class column, named alike in both editions; total counts
// every reading, a reading stored without a class included. The week's
// workbook counts the readings taken in the span; the wall's today, those
// the site stored in it, as a console's clock may be days off and its
// outbox hours late.

struct DayCounts {
    int total = 0, low = 0, normal = 0, slight = 0, high = 0;
    bool operator==(const DayCounts&) const = default;
};

// By console name; a console without a reading in the span is absent.
using ConsoleCounts = std::map<std::string, DayCounts>;

// The statement, for a caller that sends it itself (PQsendQueryParams, all
// parameters text): $1 from (included), $2 to (excluded), as
// class_counts_parameters gives them. One row per console: console, total,
// low, normal, slight, high.
extern const char* const class_counts_sql;
// The same rows, by the moment the server stored each reading.
extern const char* const stored_counts_sql;

// from and to as moments the server reads whatever its time zone.
std::vector<std::string> class_counts_parameters(const QDateTime& from, const QDateTime& to);

// The rows of class_counts_sql. Throws SiteServerError when the result is
// a failure.
ConsoleCounts read_class_counts(const PGresult* result);

// Runs the statement and waits for it, with run_on_site's limits: off the
// GUI thread only. Throws SiteServerError.
ConsoleCounts class_counts(PGconn* connection, const QDateTime& from, const QDateTime& to,
                           const StopRequested& stop = [] { return false; });

// A day in the local time zone, from its first moment to the next day's:
// 23 or 25 hours long when the clocks change that day.
std::pair<QDateTime, QDateTime> local_day(const QDate& day);

// A moment as the server reads it: ISO 8601 with milliseconds and the
// offset from UTC.
std::string site_moment(const QDateTime& moment);
