#!/bin/bash
# The security desk's wall as the site guide shows it: a PostgreSQL 15
# cluster of its own with the shipped schema and 12 consoles in the states a
# wall meets, the real desk (Kelvaro_EN --site-view) on it, maximized on a
# 1920x1080 screen under Xvfb and openbox, and one capture of that screen.
#   scripts/desk_screenshot.sh [build folder] [picture]
# Run as root, as ./test is (the server runs as the postgres user).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
picture=$(realpath -m "${2:-$root/docs/desk_wall.png}")
bin=/usr/lib/postgresql/15/bin
display=:${KELVARO_SHOT_DISPLAY:-97}

work=$(mktemp -d)
chmod 755 "$work"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  runuser -u postgres -- "$bin/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT

mkdir "$work/pg" "$work/desk"
chown postgres "$work/pg"
runuser -u postgres -- "$bin/initdb" -D "$work/pg/data" -U postgres -A trust >/dev/null
printf 'local all postgres trust\nlocal all all scram-sha-256\n' >"$work/pg/data/pg_hba.conf"
runuser -u postgres -- "$bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
  -o "-k $work/pg -c listen_addresses=''" start >/dev/null
sql() { psql -h "$work/pg" -U postgres -v ON_ERROR_STOP=1 -q "$@"; }
sql -d postgres -c "CREATE DATABASE site"
sql -d site -f "$root/packaging/site/site_schema.sql"
sql -d site -f "$root/packaging/site/site_role.sql"
password="wall-$(date +%s%N)"
sql -d postgres -c "CREATE ROLE desk LOGIN PASSWORD '$password' IN ROLE kelvaro_site_desk"

# Twelve entrances: most online with the day's readings, one stale, one
# offline since the morning, one whose scanner is unplugged with readings
# waiting, one never heard from, one whose clock is 5 minutes ahead, and a
# HIGH nobody has acknowledged yet.
# The status rows' moments are set here, past the trigger that stamps them.
sql -d site <<'SQL'
SELECT kelvaro_month_partition(now());
INSERT INTO console_logins
SELECT 'gate_' || n, name FROM unnest(ARRAY['Main gate', 'North door', 'Loading bay', 'Visitors',
  'Staff entrance', 'Car park', 'Canteen', 'Warehouse', 'Laboratory', 'South door', 'Clinic',
  'Reception']) WITH ORDINALITY AS c(name, n);
SET session_replication_role = replica;
INSERT INTO console_status (console, last_seen, link, link_since, waiting, clock_offset_ms, stopped_at,
                            online_since, heartbeat_seconds)
SELECT console, now() - seen, link, now() - interval '3 hours', waiting, 0, NULL,
       date_trunc('day', now()) + interval '6 hours 55 minutes', 10
FROM (VALUES ('Main gate', interval '2 s', 'connected', 0), ('North door', interval '4 s', 'connected', 0),
             ('Loading bay', interval '45 s', 'connected', 0), ('Visitors', interval '3 s', 'disconnected', 14),
             ('Staff entrance', interval '1 s', 'connected', 0), ('Car park', interval '2 hours', 'connected', 0),
             ('Canteen', interval '5 s', 'connected', 0), ('Warehouse', interval '6 s', 'connected', 0),
             ('Laboratory', interval '2 s', 'connected', 0), ('South door', interval '7 s', 'connected', 0),
             ('Clinic', interval '3 s', 'connected', 0))
     AS s(console, seen, link, waiting);
UPDATE console_status SET clock_offset_ms = 5 * 60 * 1000 WHERE console = 'Warehouse';
SET session_replication_role = origin;
INSERT INTO readings (reading_id, console, taken_at, stored_at, temperature, unit, class, name, temp, time, date,
                      color)
SELECT gen_random_uuid(), l.console, at, at, t, 'C',
       CASE WHEN t < 35.5 THEN 'LOW' WHEN t < 37.5 THEN 'NORMAL' ELSE 'SLIGHT' END,
       'Visitor', t || '°C', to_char(at, 'HH24:MI:SS'), to_char(at, 'DD-MM-YYYY'),
       CASE WHEN t < 35.5 THEN '#ff7ff4' WHEN t < 37.5 THEN '#58ff42' ELSE '#fffc00' END
FROM console_logins l
CROSS JOIN generate_series(1, 40) AS i
CROSS JOIN LATERAL (SELECT greatest(date_trunc('day', now()) + interval '7 hours',
                                    now() - (i * interval '7 minutes') - (length(l.console) * interval '13 s')) AS at,
                           round((35.2 + ((i * 7 + length(l.console)) % 26) / 10.0)::numeric, 1) AS t) AS r
WHERE l.console NOT IN ('Reception', 'Car park');
INSERT INTO readings (reading_id, console, taken_at, temperature, unit, class, name, temp, time, date, color)
VALUES (gen_random_uuid(), 'Loading bay', now() - interval '40 s', 38.4, 'C', 'HIGH', 'Visitor', '38.4°C',
        to_char(now() - interval '40 s', 'HH24:MI:SS'), to_char(now(), 'DD-MM-YYYY'), '#ff0000');
SQL

cat >"$work/desk/kelvaro.ini" <<INI
[site]
desk=host=$work/pg dbname=site user=desk
console=Security desk
INI

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=$display openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
(cd "$work/desk" && DISPLAY=$display QT_QPA_PLATFORM=xcb PGPASSWORD=$password \
  exec "$build/src/Kelvaro_EN" --site-view >"$work/desk.log" 2>&1) &
pids+=($!)
# The feed's first round, the alarm windows it raises, and the sound muted.
sleep "${KELVARO_SHOT_WAIT:-8}"
# The alarm windows open where the window manager puts them, over the
# middle tiles; stacked in the wall's empty corner they hide none.
shift_by=0
for window in $(DISPLAY=$display xdotool search --name ' at '); do
  DISPLAY=$display xdotool windowmove "$window" $((1120 + 60 * shift_by)) $((760 + 50 * shift_by))
  shift_by=$((shift_by + 1))
done
sleep 1
DISPLAY=$display import -window root "$picture"
# What the desk said, were the picture not what it should be.
cat "$work/desk.log" >&2
echo "$picture"
