// The session's end comes as WM_ENDSESSION to every top-level window;
// Windows may end the process as soon as the first one has been answered,
// so what must be kept is kept before it is. A console's close comes on a
// thread of Windows' own, which waits here for the GUI thread: the process
// ends when the handler returns.
#include "app/shutdown_requests.h"

#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>

#include "app/process_exit.h"

namespace {

std::function<void()> keep_before_end;
QObject* gui_context = nullptr;  // lives as long as the process

void keep_and_end()
{
    keep_before_end();
    end_process_now(0);
}

class SessionEnd : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const MSG* msg = static_cast<const MSG*>(message);
        // wParam FALSE: another program refused, and the session goes on.
        if (type == "windows_generic_MSG" && msg->message == WM_ENDSESSION && msg->wParam != FALSE) {
            keep_and_end();
        }
        return false;
    }
};

BOOL WINAPI on_console_event(DWORD event)
{
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;
    }
    QMetaObject::invokeMethod(gui_context, [] { keep_and_end(); }, Qt::BlockingQueuedConnection);
    return TRUE;
}

}  // namespace

void watch_shutdown_requests(QObject* context, std::function<void()> keep)
{
    keep_before_end = std::move(keep);
    gui_context = context;
    static SessionEnd session_end;
    QCoreApplication::instance()->installNativeEventFilter(&session_end);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}
