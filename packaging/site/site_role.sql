-- Roles and row-level security for the consoles and the site's reader,
-- after site_schema.sql (or site_migrate.sql), as the database's owner:
--   psql -d kelvaro_site -f site_role.sql
-- Running it again changes nothing. README.md shows the logins to make.
--
-- kelvaro_console, for the gates: each login may add readings of its own
-- console only (console_logins ties the two), and change only the employee
-- id, name and contact of those. It reads nothing of other consoles, of its
-- own only the identities, and deletes, empties, alters and creates nothing.
-- kelvaro_site_reader, for the manager's PC only: reads every reading.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kelvaro_console') THEN
        CREATE ROLE kelvaro_console NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kelvaro_site_reader') THEN
        CREATE ROLE kelvaro_site_reader NOLOGIN;
    END IF;
    -- Only these two roles (and the owner) reach the database at all.
    EXECUTE format('REVOKE CONNECT, TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO kelvaro_console, kelvaro_site_reader',
                   current_database());
END
$$;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO kelvaro_console, kelvaro_site_reader;

GRANT INSERT ON readings TO kelvaro_console;
GRANT SELECT (reading_id, console) ON readings TO kelvaro_console;
GRANT UPDATE (employee_id, name, contact) ON readings TO kelvaro_console;
GRANT EXECUTE ON FUNCTION kelvaro_month_partition(timestamptz) TO kelvaro_console;
GRANT SELECT ON readings TO kelvaro_site_reader;

DROP POLICY IF EXISTS console_adds_its_own ON readings;
DROP POLICY IF EXISTS console_sees_its_own ON readings;
DROP POLICY IF EXISTS console_edits_its_own ON readings;
DROP POLICY IF EXISTS reader_sees_all ON readings;
CREATE POLICY console_adds_its_own ON readings FOR INSERT TO kelvaro_console
    WITH CHECK (console = (SELECT kelvaro_login_console()));
CREATE POLICY console_sees_its_own ON readings FOR SELECT TO kelvaro_console
    USING (console = (SELECT kelvaro_login_console()));
CREATE POLICY console_edits_its_own ON readings FOR UPDATE TO kelvaro_console
    USING (console = (SELECT kelvaro_login_console()))
    WITH CHECK (console = (SELECT kelvaro_login_console()));
CREATE POLICY reader_sees_all ON readings FOR SELECT TO kelvaro_site_reader USING (true);
