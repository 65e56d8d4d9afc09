-- What became of each HIGH: the gates' cases, one row per case, kept by
-- the HIGH's reading identity. Consoles create this when it is missing and
-- their login may; site_role.sql runs it too, after site_schema.sql.
-- Running it again changes nothing.
--
-- A case arrives after its HIGH: the key on reading_ids refuses it before
-- (identities outlive the months retention drops, so it holds the case of
-- an old HIGH too). kelvaro_site_retention takes a case with its HIGH.
-- Nothing of the person: that is the HIGH's. clinical_temperature is the
-- thermometer's figure, in the HIGH's unit; due_by: when the gate calls the
-- case overdue; closed_by: the console that closed it.
CREATE TABLE IF NOT EXISTS cases (
    case_id uuid PRIMARY KEY REFERENCES reading_ids (reading_id),
    console text NOT NULL,
    opened_at timestamptz NOT NULL,
    due_by timestamptz NOT NULL,
    retest_reading_id uuid,
    retest_at timestamptz,
    clinical_temperature numeric(4,1),
    state text NOT NULL CHECK (state IN ('open', 'confirmed', 'closed')),
    outcome text CHECK (outcome IN ('cleared_by_retest', 'cleared_by_clinical', 'sent_home', 'referred',
                                    'admitted_by_supervisor', 'left_before_retest')),
    closed_at timestamptz,
    closed_by text,
    reason text,
    comment text,
    -- An outcome and its moment exactly when closed.
    CHECK ((state = 'closed') = (outcome IS NOT NULL) AND (state = 'closed') = (closed_at IS NOT NULL))
);
-- The desk's open cases of a console.
CREATE INDEX IF NOT EXISTS cases_console_open ON cases (console) WHERE state <> 'closed';
ALTER TABLE cases ENABLE ROW LEVEL SECURITY;

-- Every desk hears of a case opened, changed or removed in the transaction
-- that does it, whoever writes it: the tile's open cases and an overdue
-- case's alarm follow at once. The payload is the console's name only.
CREATE OR REPLACE FUNCTION kelvaro_notify_case() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_catalog.pg_notify('kelvaro_cases', coalesce(NEW.console, OLD.console));
    RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER cases_notify AFTER INSERT OR UPDATE OR DELETE ON cases
    FOR EACH ROW EXECUTE FUNCTION kelvaro_notify_case();
