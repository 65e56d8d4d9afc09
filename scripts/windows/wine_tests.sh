# Runs the Windows builds under Wine: the test programs through CTest, then
# the installed console end to end against the fake scanner on a pseudo-
# terminal that the Wine prefix shows as a COM port. Sourced by ./test windows
# after libraries.sh and programs.sh.

export WINEPREFIX="$PWD/$windows_build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompt on a fresh prefix
wine_display=:73
wine_com_port=COM7

prepare_wine_prefix() {
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
  wineserver -w
}

# Where the test programs find their DLLs, as Wine sees it; Qt finds its
# plugins beside its own DLLs.
wine_library_path() {
  local dirs=() dir
  for dir in $(windows_dll_path); do dirs+=("Z:${dir//\//\\}"); done
  (IFS=';'; echo "${dirs[*]}")
}

# The fake scanner answering on a pseudo-terminal that Wine shows as the COM
# port given; prints nothing, sets scanner_pid.
start_fake_scanner_on() {
  local port=$1 log=$2
  rm -f "$WINEPREFIX/dosdevices/${port,,}"
  build/tools/fake_scanner --device --link "$WINEPREFIX/dosdevices/${port,,}" \
    > "$log.out" 2> "$log.err" &
  scanner_pid=$!
  local pty=""
  for _ in $(seq 50); do pty=$(head -1 "$log.out"); [ -n "$pty" ] && break; sleep 0.1; done
  [ -n "$pty" ] || { echo "fake scanner: no port" >&2; return 1; }
  # The fake scanner makes the link itself only when root.
  [ -L "$WINEPREFIX/dosdevices/${port,,}" ] || ln -sfn "$pty" "$WINEPREFIX/dosdevices/${port,,}"
}

# The site tests' PostgreSQL under Wine: initdb and pg_ctl are Linux
# programs, so a Linux server here, on 127.0.0.1 at a free port, which Wine's
# sockets reach. Each test program empties it as it starts; its requests to
# stop, start or pause a backend come through a file, one fixed word (and a
# process number) at a time. Sets site_server_folder and the test variables.
start_site_server_for_wine() {
  local bin=/usr/lib/postgresql/15/bin as=()
  site_server_folder=$(mktemp -d)
  if [ "$(id -u)" = 0 ]; then chown postgres: "$site_server_folder"; as=(runuser -u postgres --); fi
  local port; port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  local data="$site_server_folder/data"
  "${as[@]}" "$bin/initdb" -D "$data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 --no-sync >/dev/null
  printf 'host all postgres 127.0.0.1/32 trust\nhost all all 127.0.0.1/32 scram-sha-256\n' > "$data/pg_hba.conf"
  site_pg_ctl=("${as[@]}" "$bin/pg_ctl" -D "$data" -l "$site_server_folder/server.log" -w
               -o "-k $site_server_folder -c listen_addresses=127.0.0.1 -p $port")
  "${site_pg_ctl[@]}" start >/dev/null
  local request="$site_server_folder/request"
  (
    while sleep 0.05; do
      [ -f "$request" ] || continue
      local verb pid ok=0
      read -r verb pid < "$request" || true
      case "$verb" in
        stop) "${site_pg_ctl[@]}" -m fast stop >/dev/null || ok=1 ;;
        start) "${site_pg_ctl[@]}" start >/dev/null || ok=1 ;;
        pause|resume)
          if [[ "$pid" =~ ^[0-9]+$ ]]; then
            kill "$([ "$verb" = pause ] && echo -STOP || echo -CONT)" "$pid" || ok=1
          else ok=1; fi ;;
        *) ok=1 ;;
      esac
      [ "$ok" = 0 ] || touch "$request.failed"
      rm -f "$request"
    done
  ) &
  site_server_watcher_pid=$!
  export KELVARO_TEST_PG_PORT=$port
  KELVARO_TEST_PG_CONTROL="Z:${request//\//\\}"
  export KELVARO_TEST_PG_CONTROL
}

stop_site_server_for_wine() {
  [ -z "${site_server_watcher_pid:-}" ] || kill "$site_server_watcher_pid" 2>/dev/null || true
  site_server_watcher_pid=""
  [ -z "${site_server_folder:-}" ] && return 0
  "${site_pg_ctl[@]}" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$site_server_folder"
  site_server_folder=""
}

# Qt Test writes its log to the debugger rather than a redirected stdout
# on Windows, so each test also writes it to a file, shown when it fails.
# Tests that need a real window get one from Xvfb.
# The port list's test also gets a port whose device is gone, and the
# scanner's pseudo-terminal again under a name Windows has not registered.
run_windows_unit_tests() {
  prepare_wine_prefix
  mkdir -p "$windows_build/end_to_end"
  start_fake_scanner_on COM9 "$windows_build/end_to_end/unit_scanner"
  ln -sfn /nonexistent/kelvaro-unplugged "$WINEPREFIX/dosdevices/com12"
  ln -sfn "$(head -1 "$windows_build/end_to_end/unit_scanner.out")" "$WINEPREFIX/dosdevices/com13"
  start_display
  start_site_server_for_wine
  # Whatever ends the script, the server, its watcher and the display go
  # with it: left running, the watcher's sleep every 50 ms burdens all
  # that runs on this machine afterwards.
  trap 'stop_site_server_for_wine; stop_end_to_end' EXIT
  local status=0
  DISPLAY=$wine_display KELVARO_TEST_COM_PORT=COM9 KELVARO_TEST_DANGLING_PORT=COM12 \
    KELVARO_TEST_UNREGISTERED_PORT=COM13 WINEPATH="$(wine_library_path)" \
    ctest --test-dir "$windows_build" --output-on-failure "$@" || status=$?
  kill "$scanner_pid" 2>/dev/null || true; scanner_pid=""  # it may have ended already
  stop_site_server_for_wine
  stop_end_to_end
  trap - EXIT
  local log
  for log in $(grep -l "^FAIL!" "$windows_build"/tests/*.log 2>/dev/null); do
    echo "== $log"; grep -A4 "^FAIL!" "$log"
  done
  return $status
}

start_display() {
  Xvfb "$wine_display" -screen 0 1366x768x24 >/dev/null 2>&1 &
  display_pid=$!
  sleep 1
  DISPLAY=$wine_display openbox >/dev/null 2>&1 &
  window_manager_pid=$!
}

# Any of them may have ended already; under set -e a failed kill must not
# end the script.
stop_end_to_end() {
  local pid
  for pid in "${console_pid:-}" "${scanner_pid:-}"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  for pid in "${window_manager_pid:-}" "${display_pid:-}"; do [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; done
  return 0
}

# The window whose title contains the text, once it shows (up to 60 s).
wait_for_window() {
  local title=$1 id
  for _ in $(seq 120); do
    id=$(DISPLAY=$wine_display xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  echo "end to end: no window named '$title'" >&2
  return 1
}

# As an operator would: Settings > COM, the port chosen from the list by its
# COM name, then OK.
choose_port_in_dialog() {
  local main dialog
  main=$(wait_for_window "ORVANE STATION")
  DISPLAY=$wine_display xdotool mousemove --window "$main" 30 10 click 1
  sleep 1
  key Down Return
  dialog=$(wait_for_window "Kelvaro_EN")
  sleep 2
  # Clicks go to places measured from where xdotool says the dialog is.
  local x y
  eval "$(DISPLAY=$wine_display xdotool getwindowgeometry --shell "$dialog" | grep -E '^[XY]=')"
  x=$X; y=$Y
  # The list's arrow opens it; typing the name finds the entry, Return takes it.
  DISPLAY=$wine_display xdotool mousemove $((x + 282)) $((y + 1)) click 1
  sleep 1
  DISPLAY=$wine_display xdotool type --delay 100 "$wine_com_port"
  key Return
  # OK, pressed again if the first press only brought the window forward.
  for _ in 1 2 3; do
    sleep 1
    DISPLAY=$wine_display xdotool mousemove $((x + 46)) $((y + 44)) click 1
    sleep 3
    grep -q "port=$wine_com_port" "$(wine_working_folder)/kelvaro.ini" 2>/dev/null && return 0
  done
  echo "end to end: OK did not take $wine_com_port" >&2
  return 1
}

# The console lists only the ports Windows has registered, as a driver does
# under SERIALCOMM. Wine rebuilds that key whenever its server starts, so this
# runs while the console keeps the server up.
register_com_port() {
  wine reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "\\Device\\KelvaroEndToEnd$1" \
    /t REG_SZ /d "$1" /f >/dev/null 2>&1
}

# The console's working folder under Wine: %LOCALAPPDATA%\Kelvaro.
wine_working_folder() {
  echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Kelvaro"
}

stored_readings() {
  /usr/bin/python3 - "$(wine_working_folder)/Mydatabase2.db" <<'PY' 2>/dev/null || echo 0
import sqlite3, sys
print(sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True).execute("select count(*) from device_data").fetchone()[0])
PY
}

click_at() {
  DISPLAY=$wine_display xdotool mousemove "$1" "$2" click 1
  sleep 1
}

key() {
  DISPLAY=$wine_display xdotool key "$@"
  sleep 0.5
}

# The installer in silent mode, then the English edition against the fake
# scanner: the port chosen in the COM dialog by its COM name, a burst
# recorded and stored.
run_windows_end_to_end() {
  local version=$1 screenshot=$2 log="$windows_build/end_to_end"
  mkdir -p "$log"
  prepare_wine_prefix
  trap stop_end_to_end EXIT

  wine "$windows_build/Kelvaro-$version-setup.exe" /S
  wineserver -w
  local program; program=$(find "$WINEPREFIX/drive_c" -path '*/Kelvaro/Kelvaro_EN.exe' | head -1)
  [ -n "$program" ] || { echo "end to end: the installer put no Kelvaro_EN.exe" >&2; return 1; }
  local menu; menu=$(find "$WINEPREFIX/drive_c" -type d -path '*Start Menu/Programs/Kelvaro' | head -1)
  local entry
  for entry in "Kelvaro (English)" "Kelvaro (Español)" "Kelvaro site view (English)" "Kelvaro site view (Español)"; do
    [ -f "$menu/$entry.lnk" ] || { echo "end to end: Start-menu entry '$entry' missing in '$menu'" >&2; return 1; }
  done
  echo "end to end: installed $program"
  check_machine_settings_folder "$program" || return 1

  start_fake_scanner_on "$wine_com_port" "$log/scanner"
  echo "end to end: fake scanner on $(head -1 "$log/scanner.out"), seen by Wine as $wine_com_port"

  start_display
  (cd "$(dirname "$program")" && DISPLAY=$wine_display wine ./Kelvaro_EN.exe) > "$log/console.log" 2>&1 &
  console_pid=$!
  sleep 3
  register_com_port "$wine_com_port"
  choose_port_in_dialog
  local stored=0
  for _ in $(seq 60); do
    stored=$(stored_readings)
    [ "$stored" -gt 0 ] && break
    sleep 1
  done
  sleep 2
  DISPLAY=$wine_display import -window root "$screenshot"
  echo "end to end: $stored reading(s) in Mydatabase2.db; screenshot $screenshot"
  [ "$stored" -gt 0 ] || return 1
  exit_through_menu || return 1
  wineserver -k 2>/dev/null || true
  check_autostart "$program"
  check_uninstall_keeps_readings "$program"
}

# Settings > Exit ends the process, readers and all, within a few seconds.
exit_through_menu() {
  local main; main=$(wait_for_window "ORVANE STATION")
  DISPLAY=$wine_display xdotool mousemove --window "$main" 30 10 click 1
  sleep 1
  key Up Return
  for _ in $(seq 20); do
    kill -0 "$console_pid" 2>/dev/null || { echo "end to end: Exit ended the console"; console_pid=""; return 0; }
    sleep 0.5
  done
  echo "end to end: the console still runs after Exit" >&2
  return 1
}

# --autostart on puts a shortcut in the Startup folder; off takes it away.
check_autostart() {
  local program=$1 startup
  (cd "$(dirname "$program")" && wine ./Kelvaro_EN.exe --autostart on) >/dev/null 2>&1
  startup=$(find "$WINEPREFIX/drive_c/users" -ipath '*Start Menu/Programs/Startup/Kelvaro_EN.lnk' | head -1)
  [ -n "$startup" ] || { echo "end to end: --autostart on made no shortcut" >&2; return 1; }
  (cd "$(dirname "$program")" && wine ./Kelvaro_EN.exe --autostart off) >/dev/null 2>&1
  [ ! -e "$startup" ] || { echo "end to end: --autostart off left $startup" >&2; return 1; }
  echo "end to end: --autostart on and off"
}

# An all-users install makes ProgramData\Kelvaro, for the machine-wide
# kelvaro.ini. Its access list is shown as far as Wine's icacls can (Wine 8's
# is a stub that sets and shows nothing, and Wine enforces no access list).
check_machine_settings_folder() {
  case "$1" in *"Program Files"*) ;; *) echo "end to end: installed for one user: no ProgramData folder"; return 0 ;; esac
  local folder; folder=$(find "$WINEPREFIX/drive_c" -maxdepth 1 -iname ProgramData | head -1)/Kelvaro
  [ -d "$folder" ] || { echo "end to end: the all-users install made no ProgramData\\Kelvaro" >&2; return 1; }
  echo "end to end: ProgramData\\Kelvaro made; icacls shows: $(wine icacls 'C:\ProgramData\Kelvaro' 2>&1 | tr -d '\r' | tr '\n' ' ')"
}

check_uninstall_keeps_readings() {
  local folder; folder=$(dirname "$1")
  wine "$folder/Uninstall.exe" /S
  wineserver -w
  for _ in $(seq 30); do [ -e "$folder/Kelvaro_EN.exe" ] || break; sleep 1; done
  [ ! -e "$folder/Kelvaro_EN.exe" ] || { echo "end to end: the uninstaller left the programs" >&2; return 1; }
  [ -f "$(wine_working_folder)/Mydatabase2.db" ] \
    || { echo "end to end: the uninstaller removed the readings" >&2; return 1; }
  echo "end to end: uninstalled; the readings stay in $(wine_working_folder)"
}
