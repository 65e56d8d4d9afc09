#include "site/site_schema.h"

#include <string>

#include "site/site_schema_sql.h"

namespace {

constexpr const char* lock_statement = "SELECT pg_advisory_xact_lock(hashtext('kelvaro site schema'))";
constexpr const char* present_statement =
    "SELECT to_regclass('readings') IS NOT NULL AND to_regclass('readings_day') IS NOT NULL";

}  // namespace

void ensure_site_schema(PGconn* connection, std::chrono::milliseconds limit, const StopRequested& stop)
{
    // On a failure the caller drops the connection, and the server rolls back.
    run_on_site(connection, "BEGIN", {}, limit, stop);
    run_on_site(connection, lock_statement, {}, limit, stop);
    const SiteResult present = run_on_site(connection, present_statement, {}, limit, stop);
    if (std::string(PQgetvalue(present.get(), 0, 0)) != "t") {
        run_on_site(connection, site_schema_sql, {}, limit, stop);
    }
    run_on_site(connection, "COMMIT", {}, limit, stop);
}
