#pragma once

#include <string>
#include <vector>

#include "site/site_config.h"
#include "site/site_rows.h"

// Every console's readings of a day, date text as stored ("%d-%m-%Y"), in
// time order, then by console. Connects afresh, waits at most a few seconds
// for the server and throws SiteServerError with one line when it cannot
// answer. Blocks: call it off the GUI thread.
std::vector<SiteRow> site_rows_of_day(const SiteConfig& site, const std::string& date_text);
