-- Migrates a site's readings table from before reading identities (keyed
-- by console, store_id and local_id, with texts only) in place, as the
-- database's owner, once every console forwarding to it is stopped:
--   psql -v ON_ERROR_STOP=1 -v zone=Europe/Madrid -d kelvaro_site -f site_migrate.sql
-- zone: the consoles' time zone, to read their date and time texts; the
-- server's own when left out. Then site_role.sql, then the consoles' new
-- version. One transaction: a failure leaves the table as it was. On a
-- table already migrated it only brings site_schema.sql's functions up to date.
--
-- Each reading gets the identity its console derives for it at its own
-- first start (a name-based UUID of the store's identity and the row id),
-- so a reading a console sends again after both have migrated is
-- recognised, not doubled. A reading held twice, under two console names
-- (a renamed console sent it again), is kept once: its newest copy, with
-- the newest edit, under the name it was first stored with. Copies are the
-- same reading only when the texts a reading never changes (temperature,
-- status, time, date, colour) agree: a working folder copied to a second
-- kiosk before identities shares its store identity and row ids with the
-- first, yet their later readings differ, and each stays a row of its own.
-- Of those, the one stored first keeps the derived identity; the others
-- get fresh ones.
\set ON_ERROR_STOP 1
\if :{?zone}
\else
\set zone ''
\endif
BEGIN;
DO $$
BEGIN
    IF to_regclass('readings') IS NOT NULL AND NOT EXISTS (
        SELECT 1 FROM pg_attribute
        WHERE attrelid = 'readings'::regclass AND attname = 'reading_id' AND NOT attisdropped) THEN
        LOCK TABLE readings IN ACCESS EXCLUSIVE MODE;
        ALTER TABLE readings RENAME TO readings_before_identities;
        ALTER INDEX IF EXISTS readings_pkey RENAME TO readings_before_identities_pkey;
        ALTER INDEX IF EXISTS readings_day RENAME TO readings_before_identities_day;
    END IF;
END
$$;
\ir site_schema.sql
SELECT to_regclass('readings_before_identities') IS NOT NULL AS before_identities \gset
\if :before_identities

-- The console's derivation: version 3 UUID in the namespace below of
-- "<store identity>:<row id>".
CREATE FUNCTION pg_temp.derived_reading_id(store_id text, local_id bigint) RETURNS uuid
LANGUAGE sql IMMUTABLE AS $$
    SELECT encode(set_byte(set_byte(h, 6, (get_byte(h, 6) & 15) | 48), 8,
                           (get_byte(h, 8) & 63) | 128), 'hex')::uuid
    FROM (SELECT decode(md5(decode('8f3b7a521c4e4d8a9b615e2f0c7d9a34', 'hex')
                            || convert_to(store_id || ':' || local_id, 'UTF8')), 'hex') AS h) digest
$$;
-- The moment of the date and time texts in the zone; nothing for other texts.
CREATE FUNCTION pg_temp.taken_at(day_text text, time_text text, zone_name text) RETURNS timestamptz
LANGUAGE plpgsql STABLE AS $$
BEGIN
    IF day_text !~ '^\d{2}-\d{2}-\d{4}$' OR time_text !~ '^\d{2}:\d{2}:\d{2}$' THEN
        RETURN NULL;
    END IF;
    RETURN to_timestamp(day_text || ' ' || time_text, 'DD-MM-YYYY HH24:MI:SS')::timestamp
           AT TIME ZONE zone_name;
EXCEPTION WHEN others THEN
    RETURN NULL;
END
$$;
CREATE FUNCTION pg_temp.temperature(temp_text text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN abs(n) < 999.95 THEN round(n, 1) END
    FROM (SELECT substring(temp_text FROM '^[+-]?[0-9]+(?:\.[0-9]+)?')::numeric AS n) number
$$;

CREATE TEMPORARY TABLE migrating ON COMMIT DROP AS
SELECT CASE WHEN row_number() OVER (PARTITION BY store_id, local_id ORDER BY first_stored, console) = 1
            THEN pg_temp.derived_reading_id(store_id, local_id) ELSE gen_random_uuid() END AS reading_id,
       console, taken_at, temperature, employee_id, name, contact, temp, status, time, date, color,
       first_stored AS stored_at
FROM (SELECT DISTINCT ON (store_id, local_id, temp, status, time, date, color)
             store_id, local_id,
             first_value(console) OVER copies AS console,
             coalesce(pg_temp.taken_at(date, time,
                                       coalesce(nullif(:'zone', ''), current_setting('TimeZone'))),
                      stored_at) AS taken_at,
             pg_temp.temperature(temp) AS temperature,
             employee_id, name, contact, temp, status, time, date, color,
             first_value(stored_at) OVER copies AS first_stored
      FROM readings_before_identities
      WINDOW copies AS (PARTITION BY store_id, local_id, temp, status, time, date, color
                        ORDER BY stored_at
                        ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)
      ORDER BY store_id, local_id, temp, status, time, date, color,
               readings_before_identities.stored_at DESC) readings_once;

DO $$
BEGIN
    PERFORM kelvaro_month_partition(month)
    FROM (SELECT DISTINCT date_trunc('month', taken_at AT TIME ZONE 'UTC') AT TIME ZONE 'UTC' AS month
          FROM migrating) months;
END
$$;
INSERT INTO readings(reading_id, console, taken_at, temperature, unit, class, employee_id, name,
                     contact, temp, status, time, date, color, stored_at)
SELECT reading_id, console, taken_at, temperature,
       CASE WHEN temperature IS NOT NULL AND right(temp, 1) IN ('C', 'F') THEN right(temp, 1) END,
       CASE color WHEN '#ff7ff4' THEN 'LOW' WHEN '#58ff42' THEN 'NORMAL'
                  WHEN '#fffc00' THEN 'SLIGHT' WHEN '#ff0000' THEN 'HIGH' END,
       employee_id, name, contact, temp, status, time, date, color, stored_at
FROM migrating;
DROP TABLE readings_before_identities;
\endif
COMMIT;
