-- The site's readings: every console's readings, one row each. Consoles
-- create this themselves when it is missing; this file is for setting up a
-- server by hand:  psql -d kelvaro_site -f site_schema.sql
CREATE TABLE IF NOT EXISTS readings (
    console text NOT NULL,
    store_id text NOT NULL,
    local_id bigint NOT NULL,
    employee_id text,
    name text,
    contact text,
    temp text,
    status text,
    time text,
    date text,
    color text,
    stored_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (console, store_id, local_id)
);
-- A day's search across the site, already in time order.
CREATE INDEX IF NOT EXISTS readings_day ON readings (date, time);
