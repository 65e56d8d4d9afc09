#pragma once

#include <functional>

class QObject;

// The system asking the program to end: on Linux SIGTERM (a systemd stop,
// a shutdown) and SIGHUP (its terminal gone); on Windows the end of the
// session (WM_ENDSESSION) and the close of a console it is attached to.
// keep runs on the GUI thread, once, and the process then ends at once:
// the system ends it soon after such a request in any case.
void watch_shutdown_requests(QObject* context, std::function<void()> keep);
