// Signals reach the GUI thread through a pipe: the handler only writes a
// byte to it, which is safe in a signal handler, and a QSocketNotifier
// does the rest in the event loop.
#include "app/shutdown_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include <QSocketNotifier>

#include "app/process_exit.h"

namespace {

int signal_pipe[2] = {-1, -1};

extern "C" void on_shutdown_signal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // A full pipe already holds a request: this one may go.
    [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void watch_shutdown_requests(QObject* context, std::function<void()> keep)
{
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::cerr << "Kelvaro: SIGTERM and SIGHUP end the program without keeping its unstored readings\n";
        return;
    }
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, keep = std::move(keep)] {
        notifier->setEnabled(false);
        keep();
        end_process_now(0);
    });
    struct sigaction action {};
    action.sa_handler = on_shutdown_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
