-- Roles for the consoles, after site_schema.sql, as the database's owner:
--   psql -d kelvaro_site -f site_role.sql
--   psql -d kelvaro_site -c "CREATE ROLE gate1 LOGIN PASSWORD '...' IN ROLE kelvaro_console, kelvaro_site_reader"
--
-- kelvaro_console forwards: it may add readings and change them, nothing
-- else; it cannot delete, empty or alter the table or create anything.
-- Finding a reading by its key needs to read the key columns, no others.
-- kelvaro_site_reader lets a console's History window read the whole site.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kelvaro_console') THEN
        CREATE ROLE kelvaro_console NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kelvaro_site_reader') THEN
        CREATE ROLE kelvaro_site_reader NOLOGIN;
    END IF;
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO kelvaro_console, kelvaro_site_reader',
                   current_database());
END
$$;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO kelvaro_console, kelvaro_site_reader;
GRANT INSERT, UPDATE ON readings TO kelvaro_console;
GRANT SELECT (console, store_id, local_id) ON readings TO kelvaro_console;
GRANT SELECT ON readings TO kelvaro_site_reader;
