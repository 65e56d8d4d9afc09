-- The site's audit trail: every console's rows of who unlocked, looked,
-- exported or changed what, one row per event, kept by the event's
-- identity. It holds no personal data (no name, contact, employee id or
-- temperature), and the readings' retention leaves it alone: a site keeps
-- its access records longer than its records. Consoles create it when it
-- is missing and their login may; site_role.sql runs it too. Running it
-- again changes nothing.
CREATE TABLE IF NOT EXISTS audit (
    audit_id uuid PRIMARY KEY,
    console text NOT NULL,
    at timestamptz NOT NULL,
    action text NOT NULL,
    detail text NOT NULL,
    stored_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS audit_at ON audit (at);
ALTER TABLE audit ENABLE ROW LEVEL SECURITY;
