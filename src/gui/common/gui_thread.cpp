/*
 * Runs a function on another object's thread and waits for it.
 */
#include "gui/common/gui_thread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

void run_on_gui(QObject* context, const std::function<void()>& function)
{
    // A blocking queued call to one's own thread would deadlock.
    if (QThread::currentThread() == context->thread()) {
        function();
        return;
    }
    QMetaObject::invokeMethod(context, function, Qt::BlockingQueuedConnection);
}
