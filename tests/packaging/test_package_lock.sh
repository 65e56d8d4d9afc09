#!/usr/bin/env bash
# ./test and ./run install what is missing while another install holds the
# package manager: they wait for it and say so, rather than fail, whichever
# of apt's locks it holds and whatever language apt-get speaks. Needs root,
# as the locks are the system's own; the package "installed" is bash,
# already there, and the archives' clean-up removes only what no list
# offers any more, so nothing on the machine changes.
# usage: test_package_lock.sh SOURCE_DIR
set -uo pipefail
export LC_ALL=C
source=$1
[ "$(id -u)" -eq 0 ] || { echo "SKIP: holding the package manager's lock needs root"; exit 77; }

tmp=$(mktemp -d)
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$tmp"' EXIT

# Holds the lock files for 4 s, as apt does; returns once they are held.
hold_locks() {
  /usr/bin/python3 -c '
import fcntl, os, sys, time
for lock in sys.argv[1:]:
    fd = os.open(lock, os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(fd, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(4)
' "$@" >"$tmp/holder.out" &
  holder=$!
  for _ in $(seq 50); do grep -q held "$tmp/holder.out" && break; sleep 0.1; done
  grep -q held "$tmp/holder.out" || { echo "FAIL: the lock was never taken" >&2; exit 1; }
}

source "$source/scripts/packages.sh"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Another install and an update of the lists.
hold_locks /var/lib/dpkg/lock-frontend /var/lib/apt/lists/lock
kelvaro_packages=(bash)
# bash reported missing, so that apt-get is asked for it.
dpkg-query() { return 1; }
start=$SECONDS
ensure_packages >"$tmp/out" 2>&1
status=$?
waited=$((SECONDS - start))
[ "$status" -eq 0 ] || fail "ensure_packages failed ($status)"
[ "$waited" -ge 2 ] || fail "returned after ${waited} s, before the other install ended"
[ "$(grep -c 'waits for it, up to 10 minutes' "$tmp/out")" -eq 1 ] || fail "the wait is not said once"
[ "$failures" -eq 0 ] || cat "$tmp/out" >&2
wait "$holder"

# Another download into the archives, apt-get speaking Spanish: it fails at
# once there, and is run again once the lock is free.
hold_locks /var/cache/apt/archives/lock
as_root=()
start=$SECONDS
LANGUAGE=es LC_ALL=C.UTF-8 kelvaro_apt_get autoclean >"$tmp/out" 2>&1
status=$?
waited=$((SECONDS - start))
[ "$status" -eq 0 ] || { fail "apt-get failed ($status) while the archives were locked"; cat "$tmp/out" >&2; }
[ "$waited" -ge 2 ] || fail "returned after ${waited} s, before the archives' lock was free"
wait "$holder"
holder=

# A failure with no lock held is not waited for.
start=$SECONDS
kelvaro_apt_get install -y no-such-package-kelvaro >"$tmp/out" 2>&1
status=$?
[ "$status" -ne 0 ] || fail "a missing package was taken as installed"
[ $((SECONDS - start)) -lt 30 ] || fail "a failure with no lock held was waited for"

[ "$failures" -eq 0 ] || exit 1
echo "ok: waited for another install and for another download"
