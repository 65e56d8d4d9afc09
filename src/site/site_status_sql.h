#pragma once

// packaging/site/site_status.sql, built in.
extern const char* const site_status_sql;
