#pragma once

// packaging/site/site_schema.sql, built in.
extern const char* const site_schema_sql;
