#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <libpq-fe.h>

// One connection to the site's PostgreSQL server through libpq, with every
// wait bounded and interruptible, so that a server that hangs holds up
// neither the forwarder's stop nor a History search for ever.

// What failed, in one line, as libpq or the server said it. Never the
// server's DETAIL, which may quote a row; and for a refusal, never the
// server's own words, which may quote a value: a fixed reason instead.
class SiteServerError : public std::runtime_error {
public:
    // refused: the server took the statement and said no to its rows (a
    // permission, a constraint, a value), as it will again; otherwise the
    // server or the link failed, and the same statement may pass later.
    explicit SiteServerError(const std::string& what, bool refused = false, std::string sqlstate = {})
        : std::runtime_error(what), refused_(refused), sqlstate_(std::move(sqlstate))
    {
    }
    bool refused() const { return refused_; }
    // The server's code for the error; empty when the link failed.
    const std::string& sqlstate() const { return sqlstate_; }

private:
    bool refused_;
    std::string sqlstate_;
};

// The site's own codes, from kelvaro_month_partition: the site's retention
// dropped the month, or a console may not make a partition that far from now.
inline constexpr const char* month_dropped_sqlstate = "KL002";
inline constexpr const char* month_too_far_sqlstate = "KL001";

struct ConnectionFinisher {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using SiteConnection = std::unique_ptr<PGconn, ConnectionFinisher>;
using SiteResult = std::unique_ptr<PGresult, ResultClearer>;

// Asked while waiting: true gives up at once.
using StopRequested = std::function<bool()>;

// The connection string from kelvaro.ini; its keys override the defaults
// given here. Throws SiteServerError.
SiteConnection connect_to_site(const std::string& database, std::chrono::milliseconds limit,
                               const StopRequested& stop);

// One statement, every value a text parameter ($1, $2, ...); without values,
// a script of statements. Waits for the last result. Throws SiteServerError when the server refuses it, the
// connection breaks, the limit passes or stop is requested.
SiteResult run_on_site(PGconn* connection, const std::string& sql,
                       const std::vector<std::string>& values, std::chrono::milliseconds limit,
                       const StopRequested& stop);

// A libpq message on one line: its lines joined by spaces, without the
// "ERROR:" prefix and the trailing newline.
std::string one_line(const char* message);
// The error a failed result raises: a refusal with a fixed reason told by its
// SQLSTATE, or the server's primary message alone.
SiteServerError result_error(const PGresult* result);
