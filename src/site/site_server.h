#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <libpq-fe.h>

// One connection to the site's PostgreSQL server through libpq, with every
// wait bounded and interruptible, so that a server that hangs holds up
// neither the forwarder's stop nor a History search for ever.

// What failed, in one line, as libpq or the server said it.
class SiteServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
