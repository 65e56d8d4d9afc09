/*
 * Runs work on a BackgroundTask while a local event loop keeps the progress window alive. Progress
 * signals update the window, the finished signal ends the loop, and a stored exception is then
 * rethrown to the caller.
 */
#include "gui/common/progress_window.h"

#include <exception>

#include <QEventLoop>
#include <QProgressDialog>

#include "editions/qt_text.h"
#include "gui/common/background_task.h"

void run_with_progress_window(std::string_view title, std::string_view text,
                              const std::function<void(const ProgressReport&)>& work)
{
    // No cancel button: the work is one transaction, and the console needs it done.
    QProgressDialog window(qtext(text), QString(), 0, 0);
    window.setWindowTitle(qtext(title));
    window.setMinimumDuration(0);
    // Otherwise the window would reset and hide itself on reaching 100, before the work has ended.
    window.setAutoReset(false);
    window.setAutoClose(false);
    std::exception_ptr failure;
    auto* task = new BackgroundTask([&work, &failure](BackgroundTask& self) {
        try {
            work([&self](long long done, long long total) { self.report(done, total); });
        } catch (...) {
            // An exception must not leave the thread's run(), so it is carried over to the caller.
            failure = std::current_exception();
        }
    });
    QEventLoop until_done;
    QObject::connect(task, &BackgroundTask::progressed, &window, [&window](long long done, long long total) {
        window.setMaximum(100);
        // 50 of 200 shows 25; a total of zero shows 100 instead of dividing by zero.
        window.setValue(total > 0 ? static_cast<int>(done * 100 / total) : 100);
    });
    QObject::connect(task, &QThread::finished, &until_done, &QEventLoop::quit);
    window.show();
    task->start();
    until_done.exec();
    if (failure) {
        std::rethrow_exception(failure);
    }
}
