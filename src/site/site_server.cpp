/*
 * Talks to PostgreSQL through libpq's non-blocking calls, so that a wait can be cut short by a
 * deadline or a stop request. connect_to_site steps through the handshake and run_on_site sends
 * SQL and collects its results; both wait through wait_until, which throws when time runs out or a
 * stop is asked for. Failures leave as SiteServerError: failed results pass through result_error,
 * which tells refusals apart by SQLSTATE, and libpq's own messages are flattened by one_line.
 */
#include "site/site_server.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "site/connection_options.h"
#include "site/socket_wait.h"

namespace {

using Clock = std::chrono::steady_clock;
// How often a wait looks at the stop request.
constexpr std::chrono::milliseconds stop_check{100};

// Waits for the socket until the deadline, looking at stop in between.
void wait_until(PGconn* connection, SocketWait wait, Clock::time_point deadline,
                const StopRequested& stop)
{
    for (;;) {
        if (stop()) {
            throw SiteServerError("stopped");
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            throw SiteServerError("no answer from the server in time");
        }
        // Waits in slices of at most stop_check: with 250 ms left, slices of up to 100, 100 and 50
        // ms, with a fresh look at stop before each.
        if (wait_for_socket(PQsocket(connection), wait, std::min(left, stop_check))) {
            return;
        }
    }
}

struct Refusal {
    const char* sqlstate;  // a class when two characters long
    const char* reason;
};

// The SQLSTATEs that refuse rows rather than report a broken server.
constexpr Refusal refusals[] = {
    {"42501", "permission denied"},
    {"44", "permission denied"},
    {"23505", "duplicate key"},
    {"23502", "a required value is missing"},
    {"23514", "check violated"},
    {"23", "constraint violated"},
    {"22", "invalid value"},
    {month_dropped_sqlstate, "month no longer kept at the site"},
    {month_too_far_sqlstate, "month too far from now"},
};

}  // namespace

SiteServerError result_error(const PGresult* result)
{
    const char* field = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const std::string sqlstate = field != nullptr ? field : "";
    // The first matching prefix wins, so the five-character codes of class 23 must stand before
    // the bare "23": 23505 gives "duplicate key", while 23503 falls through to "constraint
    // violated". An empty code matches no entry.
    for (const Refusal& refusal : refusals) {
        if (sqlstate.rfind(refusal.sqlstate, 0) == 0) {
            return SiteServerError(refusal.reason, true, sqlstate);
        }
    }
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    return SiteServerError(one_line(primary != nullptr ? primary : PQresultErrorMessage(result)), false,
                           sqlstate);
}

std::string one_line(const char* message)
{
    std::istringstream lines(message != nullptr ? message : "");
    std::string line;
    std::string joined;
    while (std::getline(lines, line)) {
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.rfind("ERROR:", 0) == 0) {
            // Searches from 6, just past the prefix; a line holding nothing else becomes empty and
            // is skipped below.
            line.erase(0, line.find_first_not_of(' ', 6));
        }
        if (!line.empty()) {
            joined += (joined.empty() ? "" : " ") + line;
        }
    }
    return joined.empty() ? "unknown error" : joined;
}

SiteConnection connect_to_site(const std::string& database, std::chrono::milliseconds limit,
                               const StopRequested& stop)
{
    const ConnectionKeywords keywords(database, "kelvaro");
    SiteConnection connection(PQconnectStartParams(keywords.keywords(), keywords.values(), 1));
    if (!connection) {
        throw SiteServerError("out of memory");
    }
    const Clock::time_point deadline = Clock::now() + limit;
    // libpq wants the first wait to be for writing, before PQconnectPoll is called at all.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (PQstatus(connection.get()) != CONNECTION_BAD) {
        if (state == PGRES_POLLING_OK) {
            return connection;
        }
        if (state == PGRES_POLLING_FAILED) {
            break;
        }
        wait_until(connection.get(),
                   state == PGRES_POLLING_READING ? SocketWait::readable : SocketWait::writable,
                   deadline, stop);
        state = PQconnectPoll(connection.get());
    }
    throw SiteServerError(one_line(PQerrorMessage(connection.get())));
}

SiteResult run_on_site(PGconn* connection, const std::string& sql,
                       const std::vector<std::string>& values, std::chrono::milliseconds limit,
                       const StopRequested& stop)
{
    // These pointers borrow from values, which must stay unchanged until the send below; an empty
    // string goes out as empty text, not as SQL NULL.
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const std::string& value : values) {
        texts.push_back(value.c_str());
    }
    // Without values the simple protocol runs it, which takes several
    // statements at once (a schema script); with values, exactly one.
    const int sent = texts.empty()
                         ? PQsendQuery(connection, sql.c_str())
                         : PQsendQueryParams(connection, sql.c_str(), static_cast<int>(texts.size()),
                                             nullptr, texts.data(), nullptr, nullptr, 0);
    if (!sent) {
        throw SiteServerError(one_line(PQerrorMessage(connection)));
    }
    // One deadline covers all the results of a script together, not each of them.
    const Clock::time_point deadline = Clock::now() + limit;
    SiteResult last;
    std::optional<SiteServerError> failure;
    for (;;) {
        // PQgetResult would block while libpq is busy, out of reach of the deadline and stop. A
        // throw from this loop leaves results unread, and the connection takes no new statement
        // until they have been read.
        while (PQisBusy(connection)) {
            wait_until(connection, SocketWait::readable, deadline, stop);
            if (!PQconsumeInput(connection)) {
                throw SiteServerError(one_line(PQerrorMessage(connection)));
            }
        }
        SiteResult result(PQgetResult(connection));
        if (!result) {
            break;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        // Keeps the first failure and reads on, since libpq accepts the next statement only after
        // PQgetResult has returned null.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failure) {
            failure = result_error(result.get());
        }
        last = std::move(result);
    }
    if (failure) {
        throw *failure;
    }
    if (!last) {
        throw SiteServerError(one_line(PQerrorMessage(connection)));
    }
    return last;
}
