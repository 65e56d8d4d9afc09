#include "people/repeating_thread.h"

RepeatingThread::RepeatingThread(std::chrono::milliseconds interval, Task task)
    : interval_(interval), task_(std::move(task)), thread_([this] { run(); })
{
}

RepeatingThread::~RepeatingThread()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    woken_.notify_all();
    thread_.join();
}

void RepeatingThread::wake()
{
    {
        const std::lock_guard lock(mutex_);
        wake_ = true;
    }
    woken_.notify_all();
}

bool RepeatingThread::stopping()
{
    const std::lock_guard lock(mutex_);
    return stopping_;
}

void RepeatingThread::run()
{
    const std::function<bool()> stop = [this] { return stopping(); };
    for (;;) {
        task_(stop);
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, interval_, [this] { return stopping_ || wake_; });
        if (stopping_) {
            return;
        }
        wake_ = false;
    }
}
