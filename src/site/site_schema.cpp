#include "site/site_schema.h"

#include <string>

#include "site/site_schema_sql.h"

namespace {

constexpr const char* lock_statement = "SELECT pg_advisory_xact_lock(hashtext('kelvaro site schema'))";
// 'absent', 'before identities' or 'present'.
constexpr const char* shape_statement =
    "SELECT CASE WHEN to_regclass('readings') IS NULL THEN 'absent' "
    "WHEN NOT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass('readings') "
    "AND attname = 'reading_id' AND NOT attisdropped) THEN 'before identities' "
    "WHEN to_regprocedure('kelvaro_month_partition(timestamptz)') IS NULL THEN 'absent' "
    "ELSE 'present' END";

}  // namespace

void ensure_site_schema(PGconn* connection, std::chrono::milliseconds limit, const StopRequested& stop)
{
    // On a failure the caller drops the connection, and the server rolls back.
    run_on_site(connection, "BEGIN", {}, limit, stop);
    run_on_site(connection, lock_statement, {}, limit, stop);
    const SiteResult shape = run_on_site(connection, shape_statement, {}, limit, stop);
    const std::string found = PQgetvalue(shape.get(), 0, 0);
    if (found == "before identities") {
        // Adding readings to it would key them the old way: the site's
        // administrator migrates it first, once.
        throw SiteServerError("the site's readings table predates reading identities; "
                              "its administrator runs site_migrate.sql");
    }
    if (found == "absent") {
        run_on_site(connection, site_schema_sql, {}, limit, stop);
    }
    run_on_site(connection, "COMMIT", {}, limit, stop);
}
