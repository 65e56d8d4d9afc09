#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QThread>

// One piece of long work on a thread of its own, so that the window and the
// reader go on meanwhile: an export, or a question to the site. Progress
// reaches the GUI thread through a queued signal, and the result through
// background_task's done. Deletes itself once the work has ended; cancel() may be
// called until then, and the work stops at its next look at cancelled().
class BackgroundTask : public QThread {
    Q_OBJECT
public:
    using Work = std::function<void(BackgroundTask&)>;
    explicit BackgroundTask(Work work);

    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    // From the work: done of total.
    void report(long long done, long long total) { emit progressed(done, total); }

signals:
    void progressed(long long done, long long total);

protected:
    void run() override { work_(*this); }

private:
    Work work_;
    std::atomic<bool> cancelled_{false};
};

// A task for work, to be started once its signals are connected; done then
// gets the work's result on context's thread, unless context is gone by
// then. A task whose context goes is not waited for: a site server slow to
// answer holds up neither a window's closing nor the program's exit.
template <typename Result>
BackgroundTask* background_task(QObject* context, std::function<Result(BackgroundTask&)> work,
                           std::function<void(Result)> done)
{
    auto result = std::make_shared<std::optional<Result>>();
    auto* task = new BackgroundTask(
        [result, work = std::move(work)](BackgroundTask& self) { result->emplace(work(self)); });
    QObject::connect(task, &QThread::finished, context,
                     [result, done = std::move(done)] { done(std::move(**result)); });
    return task;
}
