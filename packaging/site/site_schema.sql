-- The site's readings: every console's readings, one row each, kept by the
-- reading's identity. Consoles create this themselves when it is missing;
-- this file is for setting up a server by hand, as the database's owner:
--   psql -d kelvaro_site -f site_schema.sql
-- Running it again changes nothing.
--
-- Beside the texts each console shows, typed columns for queries: the
-- moment taken (the console's local time with its zone's offset then), the
-- temperature and its unit, and the class, named alike in both editions.
-- The table is split by month of taken_at, so that old readings leave by
-- whole months (kelvaro_site_retention, below).
CREATE TABLE IF NOT EXISTS readings (
    reading_id uuid NOT NULL,
    console text NOT NULL,
    taken_at timestamptz NOT NULL,
    temperature numeric(4,1),
    unit text CHECK (unit IN ('C', 'F')),
    class text CHECK (class IN ('LOW', 'NORMAL', 'SLIGHT', 'HIGH')),
    employee_id text,
    name text,
    contact text,
    temp text,
    status text,
    time text,
    date text,
    color text,
    stored_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (reading_id, taken_at)
) PARTITION BY RANGE (taken_at);
CREATE INDEX IF NOT EXISTS readings_taken_at ON readings (taken_at);
-- A day's search across the site by the date text the consoles show.
CREATE INDEX IF NOT EXISTS readings_day ON readings (date, time);
ALTER TABLE readings ENABLE ROW LEVEL SECURITY;

-- Which console each console login forwards for; the administrator fills it.
CREATE TABLE IF NOT EXISTS console_logins (
    login name PRIMARY KEY,
    console text NOT NULL UNIQUE
);

-- The months kelvaro_site_retention dropped, by their first moment: they
-- stay gone.
CREATE TABLE IF NOT EXISTS dropped_months (
    month timestamptz PRIMARY KEY
);

-- The partition of the UTC month holding a moment, made when missing.
-- Consoles call it before a batch that needs it; it runs as the table's
-- owner, so that they need no right to create anything. Making a partition
-- locks the whole table, so a console may make one only for a moment
-- within a month of now (the nightly retention makes the months ahead),
-- and gives up soon rather than queue for the lock, where every console's
-- insertions would queue behind it. A month retention dropped is refused
-- to everyone (SQLSTATE KL002), so that nothing brings it back; a console's
-- moment too far from now is refused with KL001. pg_temp comes last in
-- its path: left out, it would be searched first, and a caller's temporary
-- table could stand in for the site's own.
CREATE OR REPLACE FUNCTION kelvaro_month_partition(moment timestamptz) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
DECLARE
    first timestamp := date_trunc('month', moment AT TIME ZONE 'UTC');
    partition text := 'readings_' || to_char(first, 'YYYY_MM');
BEGIN
    IF to_regclass(partition) IS NOT NULL THEN
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM dropped_months WHERE month = first AT TIME ZONE 'UTC') THEN
        RAISE EXCEPTION 'the site no longer keeps that month' USING ERRCODE = 'KL002';
    END IF;
    IF NOT pg_has_role(session_user, (SELECT relowner FROM pg_class WHERE oid = 'readings'::regclass),
                       'MEMBER') THEN
        IF moment < now() - interval '1 month' OR moment > now() + interval '1 month' THEN
            RAISE EXCEPTION 'a console makes no partition for a moment so far from now'
                USING ERRCODE = 'KL001';
        END IF;
        PERFORM set_config('lock_timeout', '1s', true);
    END IF;
    -- Two consoles at the start of a month: one makes it, the other waits
    -- and finds it there (a lookup by name may not see it yet: the error says so).
    PERFORM pg_advisory_xact_lock(hashtext('kelvaro month partition'));
    BEGIN
        EXECUTE format('CREATE TABLE public.%I PARTITION OF public.readings FOR VALUES FROM (%L) TO (%L)',
                       partition, first AT TIME ZONE 'UTC',
                       (first + interval '1 month') AT TIME ZONE 'UTC');
    EXCEPTION WHEN duplicate_table THEN
        NULL;
    END;
END
$$;
REVOKE ALL ON FUNCTION kelvaro_month_partition(timestamptz) FROM PUBLIC;

-- One row per reading identity, whatever moment or console a copy comes
-- with. The keys of a split table must hold taken_at, so the identity's
-- own key is in reading_ids, which is not split; readings_once fills it in
-- the insertion's own transaction. A second insertion of an identity
-- waits there for the first one's transaction: once that commits, the
-- copy is skipped (the sender learns only that it was not inserted); once
-- it rolls back, the copy goes in. It runs as the table's owner, who sees
-- every console's rows. Names are qualified instead of a search_path set
-- per call, which would cost as much again per row; a console may create
-- nothing anywhere to stand in for them.
CREATE OR REPLACE FUNCTION kelvaro_reading_once() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
    INSERT INTO public.reading_ids(reading_id) VALUES (NEW.reading_id) ON CONFLICT DO NOTHING;
    IF FOUND THEN
        RETURN NEW;
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION kelvaro_reading_once() FROM PUBLIC;
CREATE OR REPLACE TRIGGER readings_once BEFORE INSERT ON readings
    FOR EACH ROW EXECUTE FUNCTION kelvaro_reading_once();
-- Identities outlive the months retention drops (an identity alone says
-- nothing of anyone), so that forgetting them costs no row-by-row delete.
-- Made after the trigger above, so that on a site from before it, no
-- insertion between the two escapes it; the readings already stored join
-- it first, none arriving meanwhile.
DO $$
BEGIN
    IF to_regclass('public.reading_ids') IS NULL THEN
        LOCK TABLE public.readings IN SHARE MODE;
        CREATE TABLE public.reading_ids (reading_id uuid PRIMARY KEY);
        INSERT INTO public.reading_ids SELECT DISTINCT reading_id FROM public.readings;
    END IF;
END
$$;

-- Each console login sees its own line only; site_role.sql lets it read it,
-- for the row-level security policies on readings.
ALTER TABLE console_logins ENABLE ROW LEVEL SECURITY;

-- Partitions dropped by whole months: every month that ended more than
-- keep_days days ago goes, and the present and next months are made ahead.
-- The months dropped stay gone: no one may make them again. Returns how
-- many partitions were dropped; the cases of the readings dropped go too
-- (site_cases.sql). Run by the owner, nightly (docs/site.md shows
-- how). Dropping a month waits for every query that reads it, and every
-- console's insertion would queue behind that wait: past 5 s the function
-- fails instead, dropping nothing, for the next night to try again.
CREATE OR REPLACE FUNCTION kelvaro_site_retention(keep_days integer) RETURNS integer
LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
    cutoff timestamp := (now() - make_interval(days => keep_days)) AT TIME ZONE 'UTC';
    old record;
    dropped integer := 0;
BEGIN
    IF keep_days IS NULL OR keep_days < 0 THEN
        RAISE EXCEPTION 'keep_days must be 0 or more';
    END IF;
    PERFORM set_config('lock_timeout', '5s', true);
    FOR old IN
        SELECT c.relname
        FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid
        WHERE i.inhparent = 'readings'::regclass
          AND c.relname ~ '^readings_[0-9]{4}_[0-9]{2}$'
          AND to_date(substr(c.relname, 10), 'YYYY_MM')::timestamp + interval '1 month' <= cutoff
        ORDER BY c.relname
    LOOP
        EXECUTE format('DROP TABLE public.%I', old.relname);
        INSERT INTO dropped_months
        VALUES (to_date(substr(old.relname, 10), 'YYYY_MM')::timestamp AT TIME ZONE 'UTC')
        ON CONFLICT DO NOTHING;
        dropped := dropped + 1;
    END LOOP;
    -- A case goes with its HIGH. A case arrives only after its HIGH, so
    -- one without it lost it here, tonight or on a night before it came.
    IF to_regclass('public.cases') IS NOT NULL THEN
        DELETE FROM cases c WHERE NOT EXISTS (SELECT 1 FROM readings r WHERE r.reading_id = c.case_id);
    END IF;
    PERFORM kelvaro_month_partition(now());
    PERFORM kelvaro_month_partition(now() + interval '1 month');
    RETURN dropped;
END
$$;
REVOKE ALL ON FUNCTION kelvaro_site_retention(integer) FROM PUBLIC;

-- Who each badge names, for the consoles' badge readers. The administrator
-- fills it (docs/gate.md shows a \copy from a CSV file); each console keeps a
-- copy of its own, refreshed every five minutes.
CREATE TABLE IF NOT EXISTS people (
    badge text PRIMARY KEY,
    employee_id text NOT NULL,
    name text NOT NULL,
    contact text
);

-- The security desk's questions, by the moment the server stored a reading
-- (a console's clock may be days off, its outbox hours late): each
-- console's newest reading and counts of the day, and the site's recent
-- HIGHs.
CREATE INDEX IF NOT EXISTS readings_console_taken ON readings (console, taken_at);
CREATE INDEX IF NOT EXISTS readings_console_stored ON readings (console, stored_at);
CREATE INDEX IF NOT EXISTS readings_high_stored ON readings (stored_at) WHERE class = 'HIGH';
-- Its HIGHs were asked by the console's clock once; nothing asks so now.
DROP INDEX IF EXISTS readings_console_high;

-- Readings are announced in the transaction that stores them, whoever
-- stores them: a console that dies between its COMMIT and a notification
-- of its own would leave a HIGH unannounced. The payload is the console's
-- name only; a transaction's many rows reach a listener as one notification.
-- Not a definer's function, and its one call qualified rather than a path
-- set per row.
CREATE OR REPLACE FUNCTION kelvaro_notify_reading() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_catalog.pg_notify('kelvaro_readings', NEW.console);
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER readings_notify AFTER INSERT OR UPDATE ON readings
    FOR EACH ROW EXECUTE FUNCTION kelvaro_notify_reading();
