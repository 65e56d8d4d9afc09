-- Roles and row-level security for the consoles and the site's reader,
-- after site_schema.sql (or site_migrate.sql), as the database's owner:
--   psql -d kelvaro_site -f site_role.sql
-- Running it again changes nothing. README.md shows the logins to make.
--
-- kelvaro_console, for the gates: each login may add readings of its own
-- console only (console_logins ties the two), and change only the employee
-- id, name and contact of those. It reads nothing of other consoles, of its
-- own only the identities, of console_logins only its own line, and
-- deletes, empties, alters and creates nothing. The policies' subquery on
-- console_logins is run once per statement, not per row.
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
GRANT SELECT ON console_logins TO kelvaro_console;

DROP POLICY IF EXISTS console_adds_its_own ON readings;
DROP POLICY IF EXISTS console_sees_its_own ON readings;
DROP POLICY IF EXISTS console_edits_its_own ON readings;
DROP POLICY IF EXISTS reader_sees_all ON readings;
DROP POLICY IF EXISTS console_sees_its_login ON console_logins;
CREATE POLICY console_sees_its_login ON console_logins FOR SELECT TO kelvaro_console
    USING (login = session_user);
CREATE POLICY console_adds_its_own ON readings FOR INSERT TO kelvaro_console
    WITH CHECK (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user));
CREATE POLICY console_sees_its_own ON readings FOR SELECT TO kelvaro_console
    USING (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user));
CREATE POLICY console_edits_its_own ON readings FOR UPDATE TO kelvaro_console
    USING (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user))
    WITH CHECK (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user));
CREATE POLICY reader_sees_all ON readings FOR SELECT TO kelvaro_site_reader USING (true);

-- The audit trail, made here when missing: a console login adds its own
-- console's rows only, changes and deletes none, and reads nothing but the
-- identities of its own; the site's reader reads them all.
\ir site_audit.sql
GRANT INSERT ON audit TO kelvaro_console;
GRANT SELECT (audit_id, console) ON audit TO kelvaro_console;
GRANT SELECT ON audit TO kelvaro_site_reader;
DROP POLICY IF EXISTS console_adds_its_own_audit ON audit;
DROP POLICY IF EXISTS console_sees_its_own_audit ON audit;
DROP POLICY IF EXISTS reader_sees_all_audit ON audit;
CREATE POLICY console_adds_its_own_audit ON audit FOR INSERT TO kelvaro_console
    WITH CHECK (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user));
CREATE POLICY console_sees_its_own_audit ON audit FOR SELECT TO kelvaro_console
    USING (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user));
CREATE POLICY reader_sees_all_audit ON audit FOR SELECT TO kelvaro_site_reader USING (true);
-- The people directory: consoles read it, only the owner changes it.
REVOKE ALL ON people FROM PUBLIC;
GRANT SELECT ON people TO kelvaro_console;
