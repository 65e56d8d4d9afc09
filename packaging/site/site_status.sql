-- The consoles' heartbeat and the security desk's acknowledgements.
-- Consoles create these when missing and their login may; site_role.sql
-- runs it too. Running it again changes nothing.
--
-- How each console is, one row each, written by its heartbeat: the scanner's
-- link, the readings waiting in its outbox and its clock's offset from the
-- server's. Every moment here is the server's own (kelvaro_status_seen sets
-- them), never a console's clock, so that the desk tells online, stale and
-- offline on one clock. stopped_at: the console exited cleanly; online_since:
-- its first heartbeat since it started or reconnected; heartbeat_seconds:
-- how often it writes, from which the desk tells stale and offline, 1 to
-- 3600 as the consoles' own setting allows. Nothing personal.
CREATE TABLE IF NOT EXISTS console_status (
    console text PRIMARY KEY,
    last_seen timestamptz NOT NULL,
    link text NOT NULL CHECK (link IN ('connected', 'disconnected', 'none')),
    link_since timestamptz NOT NULL,
    waiting integer NOT NULL,
    clock_offset_ms bigint,
    stopped_at timestamptz,
    online_since timestamptz NOT NULL,
    heartbeat_seconds integer NOT NULL CONSTRAINT console_status_heartbeat_seconds_check
        CHECK (heartbeat_seconds BETWEEN 1 AND 3600)
);
ALTER TABLE console_status ENABLE ROW LEVEL SECURITY;
-- A site from before the upper bound: every write from now on is held to
-- it. NOT VALID, as a row already out of bounds could only be mended by a
-- write, which would stamp the console as seen now.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint
                   WHERE conrelid = 'console_status'::regclass
                     AND conname = 'console_status_heartbeat_seconds_check'
                     AND pg_get_constraintdef(oid) LIKE '%3600%') THEN
        ALTER TABLE console_status DROP CONSTRAINT IF EXISTS console_status_heartbeat_seconds_check;
        ALTER TABLE console_status ADD CONSTRAINT console_status_heartbeat_seconds_check
            CHECK (heartbeat_seconds BETWEEN 1 AND 3600) NOT VALID;
    END IF;
END
$$;

-- Each UTC hour in which a console sent a heartbeat, for the week's hours
-- offline: over a span of whole hours, the hours offline of a console are
-- the span's hours that have no row here for it.
CREATE TABLE IF NOT EXISTS console_presence (
    console text NOT NULL,
    hour timestamptz NOT NULL,
    PRIMARY KEY (console, hour)
);

-- The server's clock on every write of a status row, whatever the console
-- sent: last_seen now, link_since when the link changed, stopped_at when
-- the console stopped, online_since when it asks for a new one (its first
-- heartbeat on a connection writes NULL there; a console from before that
-- wrote a moment of its own) or comes back from a stop, else kept; and the
-- hour marked present. This is the one place online_since is decided. It
-- runs as the owner, so that a console needs no right on console_presence.
CREATE OR REPLACE FUNCTION kelvaro_status_seen() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $$
BEGIN
    NEW.last_seen := now();
    IF TG_OP = 'INSERT' OR NEW.link IS DISTINCT FROM OLD.link THEN
        NEW.link_since := now();
    ELSE
        NEW.link_since := OLD.link_since;
    END IF;
    IF TG_OP = 'INSERT' OR OLD.stopped_at IS NOT NULL OR NEW.online_since IS NULL
       OR NEW.online_since IS DISTINCT FROM OLD.online_since THEN
        NEW.online_since := now();
    END IF;
    IF NEW.stopped_at IS NOT NULL THEN
        NEW.stopped_at := now();
    ELSE
        INSERT INTO public.console_presence
        VALUES (NEW.console, date_trunc('hour', now() AT TIME ZONE 'UTC') AT TIME ZONE 'UTC')
        ON CONFLICT DO NOTHING;
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION kelvaro_status_seen() FROM PUBLIC;
CREATE OR REPLACE TRIGGER console_status_seen BEFORE INSERT OR UPDATE ON console_status
    FOR EACH ROW EXECUTE FUNCTION kelvaro_status_seen();

-- Every change is announced in its own transaction, whoever writes it: a
-- writer that dies between its COMMIT and a notification of its own would
-- leave the desks unaware. A notification carries the row's console or
-- alarm key only, never its data; the same one twice in a transaction
-- reaches a listener once.
CREATE OR REPLACE FUNCTION kelvaro_notify_status() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_catalog.pg_notify('kelvaro_status', NEW.console);
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER console_status_notify AFTER INSERT OR UPDATE ON console_status
    FOR EACH ROW EXECUTE FUNCTION kelvaro_notify_status();

-- Alarms the security desk acknowledged: a HIGH by its reading's identity,
-- "offline:<console>:<moment it went offline>", "scanner:<console>:<moment
-- the link went>". One acknowledgement each; no personal data.
CREATE TABLE IF NOT EXISTS alarm_acks (
    alarm_key text PRIMARY KEY,
    console text NOT NULL,
    acknowledged_at timestamptz NOT NULL DEFAULT now(),
    desk text NOT NULL,
    comment text
);
ALTER TABLE alarm_acks ENABLE ROW LEVEL SECURITY;
CREATE OR REPLACE FUNCTION kelvaro_notify_ack() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_catalog.pg_notify('kelvaro_acks', NEW.alarm_key);
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER alarm_acks_notify AFTER INSERT ON alarm_acks
    FOR EACH ROW EXECUTE FUNCTION kelvaro_notify_ack();
