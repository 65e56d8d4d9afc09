-- Roles and row-level security for the consoles and the site's reader,
-- after site_schema.sql (or site_migrate.sql), as the database's owner:
--   psql -d kelvaro_site -f site_role.sql
-- Running it again changes nothing. docs/site.md shows the logins to make.
--
-- kelvaro_console, for the gates: each login may add readings of its own
-- console only (console_logins ties the two), and change only the employee
-- id, name and contact of those. It reads nothing of other consoles, of its
-- own only the identities, of console_logins only its own line, and
-- deletes, empties, alters and creates nothing. The policies' subquery on
-- console_logins is run once per statement, not per row.
-- kelvaro_site_reader, for the manager's PC only: reads every reading and
-- case. kelvaro_site_desk, for the security desk: reads the readings, the
-- cases, the consoles' status and presence, console_logins, the audit trail
-- and the acknowledgements; adds acknowledgements, and audit rows under a name no
-- console has; changes nothing else.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kelvaro_console') THEN
        CREATE ROLE kelvaro_console NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kelvaro_site_reader') THEN
        CREATE ROLE kelvaro_site_reader NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kelvaro_site_desk') THEN
        CREATE ROLE kelvaro_site_desk NOLOGIN;
    END IF;
    -- Only these roles (and the owner) reach the database at all.
    EXECUTE format('REVOKE CONNECT, TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO kelvaro_console, kelvaro_site_reader, kelvaro_site_desk',
                   current_database());
END
$$;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO kelvaro_console, kelvaro_site_reader, kelvaro_site_desk;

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

-- The consoles' status and the desk's acknowledgements, made here when
-- missing. A console login writes and reads its own console's status row
-- only, and reads no acknowledgement; the desk reads every row and adds
-- acknowledgements only. The moments in a status row are the server's
-- (kelvaro_status_seen), whatever the console sends.
\ir site_status.sql
GRANT SELECT, INSERT, UPDATE ON console_status TO kelvaro_console;
DROP POLICY IF EXISTS console_sees_its_status ON console_status;
DROP POLICY IF EXISTS console_adds_its_status ON console_status;
DROP POLICY IF EXISTS console_writes_its_status ON console_status;
DROP POLICY IF EXISTS desk_sees_status ON console_status;
CREATE POLICY console_sees_its_status ON console_status FOR SELECT TO kelvaro_console
    USING (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user));
CREATE POLICY console_adds_its_status ON console_status FOR INSERT TO kelvaro_console
    WITH CHECK (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user));
CREATE POLICY console_writes_its_status ON console_status FOR UPDATE TO kelvaro_console
    USING (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user))
    WITH CHECK (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user));
CREATE POLICY desk_sees_status ON console_status FOR SELECT TO kelvaro_site_desk USING (true);

GRANT SELECT ON readings, console_logins, console_status, console_presence, audit, alarm_acks
    TO kelvaro_site_desk;
GRANT INSERT ON alarm_acks, audit TO kelvaro_site_desk;
DROP POLICY IF EXISTS desk_sees_all ON readings;
DROP POLICY IF EXISTS desk_sees_logins ON console_logins;
DROP POLICY IF EXISTS desk_sees_all_audit ON audit;
DROP POLICY IF EXISTS desk_adds_audit ON audit;
DROP POLICY IF EXISTS desk_sees_acks ON alarm_acks;
DROP POLICY IF EXISTS desk_adds_acks ON alarm_acks;
CREATE POLICY desk_sees_all ON readings FOR SELECT TO kelvaro_site_desk USING (true);
CREATE POLICY desk_sees_logins ON console_logins FOR SELECT TO kelvaro_site_desk USING (true);
CREATE POLICY desk_sees_all_audit ON audit FOR SELECT TO kelvaro_site_desk USING (true);
-- A desk's own rows: never under a console's name, which would pass for that console's.
CREATE POLICY desk_adds_audit ON audit FOR INSERT TO kelvaro_site_desk
    WITH CHECK (console NOT IN (SELECT l.console FROM console_logins l));
CREATE POLICY desk_sees_acks ON alarm_acks FOR SELECT TO kelvaro_site_desk USING (true);
CREATE POLICY desk_adds_acks ON alarm_acks FOR INSERT TO kelvaro_site_desk WITH CHECK (true);
REVOKE ALL ON console_presence FROM PUBLIC;

-- The gates' cases, made here when missing. A console login adds cases of
-- its own console's HIGHs only, changes its own console's cases only,
-- closed by itself, changes none of a case's key, console or opening,
-- deletes none, and reads nothing but the identities of its own; the
-- site's reader and the desk read them all.
\ir site_cases.sql
GRANT INSERT ON cases TO kelvaro_console;
GRANT SELECT (case_id, console) ON cases TO kelvaro_console;
GRANT UPDATE (retest_reading_id, retest_at, clinical_temperature, state, outcome, closed_at, closed_by,
              reason, comment) ON cases TO kelvaro_console;
GRANT SELECT ON cases TO kelvaro_site_reader, kelvaro_site_desk;
DROP POLICY IF EXISTS console_adds_its_own_cases ON cases;
DROP POLICY IF EXISTS console_sees_its_own_cases ON cases;
DROP POLICY IF EXISTS console_edits_its_own_cases ON cases;
DROP POLICY IF EXISTS reader_sees_all_cases ON cases;
DROP POLICY IF EXISTS desk_sees_all_cases ON cases;
CREATE POLICY console_adds_its_own_cases ON cases FOR INSERT TO kelvaro_console
    WITH CHECK (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user)
                AND (closed_by IS NULL OR closed_by = console)
                AND EXISTS (SELECT 1 FROM readings r
                            WHERE r.reading_id = cases.case_id AND r.console = cases.console));
CREATE POLICY console_sees_its_own_cases ON cases FOR SELECT TO kelvaro_console
    USING (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user));
CREATE POLICY console_edits_its_own_cases ON cases FOR UPDATE TO kelvaro_console
    USING (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user))
    WITH CHECK (console = (SELECT l.console FROM console_logins l WHERE l.login = session_user)
                AND (closed_by IS NULL OR closed_by = console));
CREATE POLICY reader_sees_all_cases ON cases FOR SELECT TO kelvaro_site_reader USING (true);
CREATE POLICY desk_sees_all_cases ON cases FOR SELECT TO kelvaro_site_desk USING (true);
