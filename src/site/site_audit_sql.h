#pragma once

// packaging/site/site_audit.sql, built in.
extern const char* const site_audit_sql;
