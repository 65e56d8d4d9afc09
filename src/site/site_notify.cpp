/*
 * Sends one notification through pg_notify; an error that carries an SQLSTATE is dropped, while
 * one without it goes on to the caller.
 */
#include "site/site_notify.h"

using namespace std::chrono_literals;

void notify_site(PGconn* connection, const char* channel, const std::string& payload,
                 const StopRequested& stop)
{
    try {
        run_on_site(connection, "SELECT pg_notify($1, $2)", {channel, payload}, 5s, stop);
    } catch (const SiteServerError& error) {
        if (error.sqlstate().empty()) {
            throw;
        }
    }
}
