#pragma once

#include <chrono>

#include "site/site_server.h"

// Creates the site's readings table, its indexes and functions when missing,
// as packaging/site/site_schema.sql does. Consoles starting at once take
// turns on a transaction-scoped advisory lock, so none trips over a table
// another is creating; a console whose role may not create anything passes
// once the table is there. Throws SiteServerError.
void ensure_site_schema(PGconn* connection, std::chrono::milliseconds limit, const StopRequested& stop);
