#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks what a user gets:
# the control fields, the files, lintian's verdict, the desktop entries and
# AppStream file as their validators see them, the launchers' choice of
# working folder and their autostart command, run from the unpacked package.
# usage: test_package.sh BUILD_DIR VERSION ASSETS_DIR
set -euo pipefail
export LC_ALL=C
build=$1 version=$2 assets=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- the package file and its control fields --------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 \
  || { cat "$tmp/cpack.log" >&2; exit 1; }
deb=$tmp/out/kelvaro_${version}_amd64.deb
[ -f "$deb" ] || { ls "$tmp/out" >&2; echo "FAIL: no $(basename "$deb")" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvaro ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6multimedia6 libsqlite3-0 libc6; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# --- the files: exactly these, with these modes --------------------------------
expected="\
-rwxr-xr-x ./usr/bin/kelvaro-en
-rwxr-xr-x ./usr/bin/kelvaro-sp
-rwxr-xr-x ./usr/lib/kelvaro/Kelvaro_EN
-rwxr-xr-x ./usr/lib/kelvaro/Kelvaro_SP
-rw-r--r-- ./usr/share/applications/kelvaro-en-site-view.desktop
-rw-r--r-- ./usr/share/applications/kelvaro-en.desktop
-rw-r--r-- ./usr/share/applications/kelvaro-sp-site-view.desktop
-rw-r--r-- ./usr/share/applications/kelvaro-sp.desktop
-rw-r--r-- ./usr/share/doc/kelvaro/changelog.gz
-rw-r--r-- ./usr/share/doc/kelvaro/copyright
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/kelvaro-en.png
-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/kelvaro-sp.png
-rw-r--r-- ./usr/share/kelvaro/Logo1.ico
-rw-r--r-- ./usr/share/kelvaro/fullF1.jpg
-rw-r--r-- ./usr/share/kelvaro/site/site_audit.sql
-rw-r--r-- ./usr/share/kelvaro/site/site_cases.sql
-rw-r--r-- ./usr/share/kelvaro/site/site_migrate.sql
-rw-r--r-- ./usr/share/kelvaro/site/site_role.sql
-rw-r--r-- ./usr/share/kelvaro/site/site_schema.sql
-rw-r--r-- ./usr/share/kelvaro/site/site_status.sql
-rw-r--r-- ./usr/share/man/man1/kelvaro-en.1.gz
-rw-r--r-- ./usr/share/man/man1/kelvaro-sp.1.gz
-rw-r--r-- ./usr/share/metainfo/org.kelvaro.kelvaro.metainfo.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | sort -k2)
[ "$actual" = "$expected" ] || fail "contents differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
dpkg-deb -c "$deb" | awk '$2 != "root/root" {exit 1}' || fail "files not owned by root"

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for picture in Logo1.ico fullF1.jpg; do
  cmp -s "$assets/$picture" "$root/usr/share/kelvaro/$picture" || fail "$picture differs from assets"
done

# --- what Debian's and freedesktop's checkers say ------------------------------
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 \
  || fail "lintian:
$(cat "$tmp/lintian.log")"
for entry in "$root"/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" >"$tmp/desktop.log" 2>&1 && [ ! -s "$tmp/desktop.log" ] \
    || fail "desktop-file-validate $(basename "$entry"):
$(cat "$tmp/desktop.log")"
done
metainfo=$root/usr/share/metainfo/org.kelvaro.kelvaro.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 \
  || fail "appstreamcli validate:
$(cat "$tmp/appstream.log")"
for edition in en sp; do
  grep -qF "<launchable type=\"desktop-id\">kelvaro-$edition.desktop</launchable>" "$metainfo" \
    || fail "the AppStream file does not launch kelvaro-$edition"
done

# --- desktop entries: each starts its own launcher and shows a PNG icon -------
# The site view's entries start the same launcher in the desk's mode.
# entry | Exec | Name (- any)
entries=(
  "kelvaro-en|kelvaro-en|-"
  "kelvaro-sp|kelvaro-sp|-"
  "kelvaro-en-site-view|kelvaro-en --site-view|Kelvaro site view (English)"
  "kelvaro-sp-site-view|kelvaro-sp --site-view|Kelvaro site view (Español)"
)
for row in "${entries[@]}"; do
  IFS='|' read -r name exec_line menu_name <<<"$row"
  entry=$root/usr/share/applications/$name.desktop
  value() { sed -n "s/^$1=//p" "$entry"; }
  [ "$(head -n1 "$entry")" = "[Desktop Entry]" ] || fail "$entry: no [Desktop Entry] group"
  [ "$(value Type)" = Application ] || fail "$entry: Type"
  [ "$(value Exec)" = "$exec_line" ] || fail "$entry: Exec is '$(value Exec)'"
  [ -n "$(value Name)" ] || fail "$entry: no Name"
  [ "$menu_name" = - ] || [ "$(value Name)" = "$menu_name" ] || fail "$entry: Name is '$(value Name)'"
  icon=$root/usr/share/icons/hicolor/256x256/apps/$(value Icon).png
  file -b "$icon" | grep -q '^PNG image data, 256 x 256' || fail "$entry: icon $icon is not a 256x256 PNG"
done

# --- the launchers, from the unpacked package -----------------------------------
# A stand-in program that reports where and how it was started.
stub_root=$tmp/stub
mkdir -p "$stub_root/usr/bin" "$stub_root/usr/lib/kelvaro"
cp -r "$root/usr/share" "$stub_root/usr/"
cp "$root/usr/bin/kelvaro-en" "$root/usr/bin/kelvaro-sp" "$stub_root/usr/bin/"
for program in Kelvaro_EN Kelvaro_SP; do
  printf '#!/bin/sh\necho "%s in $PWD with $#: $*"\n' "$program" >"$stub_root/usr/lib/kelvaro/$program"
  chmod +x "$stub_root/usr/lib/kelvaro/$program"
done
mkdir -p "$tmp/elsewhere"
ln -s "$stub_root/usr/bin/kelvaro-sp" "$tmp/elsewhere/kelvaro-sp"

home="$tmp/home of user"
not_a_folder=$tmp/plain-file
touch "$not_a_folder"

# case | launcher | HOME | XDG_DATA_HOME (- unset) | expected folder (! fails)
cases=(
  "XDG unset|usr/bin/kelvaro-en|$home|-|$home/.local/share/kelvaro"
  "XDG with spaces|usr/bin/kelvaro-en|$home|$tmp/data home|$tmp/data home/kelvaro"
  "XDG empty|usr/bin/kelvaro-sp|$home||$home/.local/share/kelvaro"
  "XDG relative|usr/bin/kelvaro-en|$home|relative/data|$home/.local/share/kelvaro"
  "through a symlink|../elsewhere/kelvaro-sp|$home|-|$home/.local/share/kelvaro"
  "folder cannot be made|usr/bin/kelvaro-en|$home|$not_a_folder/data|!"
  "no HOME and no XDG|usr/bin/kelvaro-en|-|-|!"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name launcher home_value xdg_value folder <<<"$row"
  rm -rf "$home" "$tmp/data home"
  env_args=(-u HOME -u XDG_DATA_HOME)
  [ "$home_value" != - ] && env_args+=("HOME=$home_value")
  [ "$xdg_value" != - ] && env_args+=("XDG_DATA_HOME=$xdg_value")
  program=Kelvaro_EN
  [[ $launcher == *-sp ]] && program=Kelvaro_SP
  status=0
  output=$(cd "$stub_root" && env "${env_args[@]}" "$launcher" "one arg" two 2>&1) || status=$?
  if [ "$folder" = "!" ]; then
    [ $status -ne 0 ] || fail "$name: launcher succeeded: $output"
    grep -q "Kelvaro_" <<<"$output" && fail "$name: program started: $output"
    continue
  fi
  [ $status -eq 0 ] || { fail "$name: launcher failed ($status): $output"; continue; }
  want="Kelvaro working folder: $folder
$program in $folder with 2: one arg two"
  [ "$output" = "$want" ] || fail "$name: printed
$output
instead of
$want"
  for picture in Logo1.ico fullF1.jpg; do
    cmp -s "$assets/$picture" "$folder/$picture" || fail "$name: $picture not copied into $folder"
  done
done

# A user's own pictures and readings stay as they are; only what is missing comes.
folder=$home/.local/share/kelvaro
rm -rf "$home"
mkdir -p "$folder/data_log"
echo "my icon" >"$folder/Logo1.ico"
echo "my readings" >"$folder/Mydatabase2.db"
echo "my export" >"$folder/data_log/01-02-2024.xlsx"
(cd "$stub_root" && env -u XDG_DATA_HOME HOME="$home" usr/bin/kelvaro-en >/dev/null) \
  || fail "launcher failed over a used folder"
[ "$(cat "$folder/Logo1.ico")" = "my icon" ] || fail "the user's Logo1.ico was replaced"
[ "$(cat "$folder/Mydatabase2.db")" = "my readings" ] || fail "the user's database was replaced"
[ "$(cat "$folder/data_log/01-02-2024.xlsx")" = "my export" ] || fail "the user's export was replaced"
cmp -s "$assets/fullF1.jpg" "$folder/fullF1.jpg" || fail "the missing fullF1.jpg was not copied"

# --- start at login: the autostart entry made and removed for this user ---------
# case | launcher | XDG_CONFIG_HOME (- unset) | arguments | expected entry (! usage error)
autostart_cases=(
  "on, XDG unset|kelvaro-en|-|--autostart on|$home/.config/autostart/kelvaro-en.desktop"
  "on, XDG set|kelvaro-sp|$tmp/config home|--autostart on|$tmp/config home/autostart/kelvaro-sp.desktop"
  "on, XDG relative|kelvaro-en|relative/config|--autostart on|$home/.config/autostart/kelvaro-en.desktop"
  "no choice|kelvaro-en|-|--autostart|!"
  "unknown choice|kelvaro-en|-|--autostart yes|!"
  "extra argument|kelvaro-en|-|--autostart on now|!"
)
for row in "${autostart_cases[@]}"; do
  IFS='|' read -r name launcher xdg_value arguments entry <<<"$row"
  rm -rf "$home" "$tmp/config home"
  env_args=(-u XDG_CONFIG_HOME -u XDG_DATA_HOME "HOME=$home")
  [ "$xdg_value" != - ] && env_args+=("XDG_CONFIG_HOME=$xdg_value")
  read -ra argv <<<"$arguments"
  status=0
  output=$(cd "$stub_root" && env "${env_args[@]}" "usr/bin/$launcher" "${argv[@]}" 2>&1) || status=$?
  grep -q "Kelvaro_" <<<"$output" && fail "autostart $name: the program started: $output"
  [ -e "$home/.local/share/kelvaro" ] && fail "autostart $name: a working folder was made"
  if [ "$entry" = "!" ]; then
    [ $status -eq 2 ] && grep -q "usage: $launcher --autostart on|off" <<<"$output" \
      || fail "autostart $name: status $status, printed: $output"
    [ -e "$home/.config/autostart" ] && fail "autostart $name: an entry was made"
    continue
  fi
  [ $status -eq 0 ] || { fail "autostart $name: status $status: $output"; continue; }
  cmp -s "$root/usr/share/applications/$launcher.desktop" "$entry" \
    || { fail "autostart $name: $entry is not the desktop entry"; continue; }
  desktop-file-validate "$entry" >/dev/null 2>&1 || fail "autostart $name: the entry does not validate"
  (cd "$stub_root" && env "${env_args[@]}" "usr/bin/$launcher" --autostart off >/dev/null) \
    || fail "autostart $name: off failed"
  [ -e "$entry" ] && fail "autostart $name: off left $entry"
done
# Off when it was never on is no error.
rm -rf "$home"
(cd "$stub_root" && env -u XDG_CONFIG_HOME HOME="$home" usr/bin/kelvaro-en --autostart off >/dev/null) \
  || fail "autostart off without an entry failed"

# --- the real program, started by its launcher ----------------------------------
# It becomes the launcher's process (exec), finds its pictures in the new
# folder, creates its database there and keeps running.
rm -rf "$home"
folder=$home/.local/share/kelvaro
env -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/kelvaro-en" >"$tmp/program.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -e "$folder/Mydatabase2.db" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
sleep 1
if kill -0 "$pid" 2>/dev/null; then
  [ "$(cat "/proc/$pid/comm")" = Kelvaro_EN ] || fail "the launcher did not exec the program"
  kill "$pid"
else
  fail "the program ended at start-up"
fi
wait "$pid" 2>/dev/null || true
[ -e "$folder/Mydatabase2.db" ] || fail "no Mydatabase2.db in $folder"
grep -qxF "Kelvaro working folder: $folder" "$tmp/program.log" || fail "folder not printed"
[ $failures -eq 0 ] || { echo "--- program output:" >&2; cat "$tmp/program.log" >&2; exit 1; }
echo "package $(basename "$deb") and its launchers: all checks passed"
