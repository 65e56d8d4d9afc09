#!/usr/bin/env bash
# ./test and ./run install what is missing while another install holds the
# package manager: they wait for it and say so, rather than fail. Needs
# root, as the lock is the system's own; the package "installed" is bash,
# already there, so nothing on the machine changes.
# usage: test_package_lock.sh SOURCE_DIR
set -uo pipefail
export LC_ALL=C
source=$1
[ "$(id -u)" -eq 0 ] || { echo "SKIP: holding the package manager's lock needs root"; exit 77; }

tmp=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$tmp"' EXIT

# Another install and an update of the lists: hold their locks for a few
# seconds, as apt does.
/usr/bin/python3 -c '
import fcntl, os, sys, time
for lock in ("/var/lib/dpkg/lock-frontend", "/var/lib/apt/lists/lock"):
    fd = os.open(lock, os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(fd, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(4)
' >"$tmp/holder.out" &
holder=$!
for _ in $(seq 50); do grep -q held "$tmp/holder.out" && break; sleep 0.1; done
grep -q held "$tmp/holder.out" || { echo "FAIL: the lock was never taken" >&2; exit 1; }

source "$source/scripts/packages.sh"
kelvaro_packages=(bash)
# bash reported missing, so that apt-get is asked for it.
dpkg-query() { return 1; }
start=$SECONDS
ensure_packages >"$tmp/out" 2>&1
status=$?
waited=$((SECONDS - start))

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
[ "$status" -eq 0 ] || fail "ensure_packages failed ($status)"
[ "$waited" -ge 2 ] || fail "returned after ${waited} s, before the other install ended"
[ "$(grep -c 'waits for it, up to 10 minutes' "$tmp/out")" -eq 1 ] || fail "the wait is not said once"
[ "$failures" -eq 0 ] || { cat "$tmp/out" >&2; exit 1; }
echo "ok: waited ${waited} s for the other install"
