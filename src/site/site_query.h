#pragma once

#include <string>
#include <vector>

#include "site/site_rows.h"
#include "site/site_server.h"

// Every console's readings of a day, date text as stored ("%d-%m-%Y"), in
// time order, then by console, through the whole site's reader login (the
// libpq connection string reader). Connects afresh, waits at most a few
// seconds for the server and throws SiteServerError with one line when it
// cannot answer or stop is requested. Blocks: call it off the GUI thread.
std::vector<SiteRow> site_rows_of_day(const std::string& reader, const std::string& date_text,
                                      const StopRequested& stop = [] { return false; });
