#pragma once

// packaging/site/site_cases.sql, built in.
extern const char* const site_cases_sql;
