#!/usr/bin/env bash
# The test suite under sanitizers, each in a build folder of its own:
#   scripts/sanitize.sh address   every test under AddressSanitizer and
#                                 UndefinedBehaviorSanitizer (build-asan/)
#   scripts/sanitize.sh thread    the threaded tests under ThreadSanitizer (build-tsan/)
set -euo pipefail
cd "$(dirname "$0")/.."

# Tests whose code runs on more than one thread: the reader, the dashboard
# and the dialogs it drives through its events, the counters, reconnection,
# exports beside the reader, the History window's searches, retention,
# forwarding to a site, the site's safe keeping and its windows, the exit,
# the person a badge names (shared with the reader), the PIN's check, the
# people file's watch, the site's directory and audit rows, the console's
# status row, the exit's stop sent to the site, and the desk's feed, wall
# and week's report.
threaded_tests=(test_reader test_reader_faults test_console test_classifier test_store test_exit
  test_dialogs_end_to_end test_link_signals test_unattended test_export_in_background test_history_window
  test_retention test_site test_site_safekeeping test_site_gui test_badges test_supervisor test_people_file
  test_site_people test_site_audit test_site_heartbeat test_site_exit test_desk_feed test_desk_view
  test_week_report)
# The programs they start.
helpers=(site_probe exit_probe store_locker export_probe)
threaded="^($(IFS='|'; echo "${threaded_tests[*]}"))\$"

case "${1:-}" in
  address)
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELVARO_SANITIZE=address,undefined >/dev/null
    nice cmake --build build-asan
    # The memory-bound tests measure peak memory; a large quarantine of freed
    # blocks would count as growth.
    ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure
    ;;
  thread)
    # Qt is not built with ThreadSanitizer, so its own locking is invisible;
    # ignore_noninstrumented_modules drops what Qt's threads do inside Qt.
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELVARO_SANITIZE=thread >/dev/null
    nice cmake --build build-tsan --target "${threaded_tests[@]}" "${helpers[@]}"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 die_after_fork=0" \
      ctest --test-dir build-tsan --output-on-failure -R "$threaded"
    ;;
  *)
    echo "usage: scripts/sanitize.sh address | thread" >&2
    exit 2
    ;;
esac
