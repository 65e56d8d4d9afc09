/*
 * Runs a given function on a thread of its own while other threads wake it, stop it or wait for
 * its return. Three flags under one mutex carry these messages, and one condition variable
 * announces every change, so each wait tests the flags it cares about.
 */
#include "readings/loop_thread.h"

LoopThread::LoopThread(std::function<void()> loop)
    : thread_([this, loop = std::move(loop)] {
          loop();
          {
              const std::lock_guard lock(mutex_);
              returned_ = true;
          }
          changed_.notify_all();
      })
{
}

LoopThread::~LoopThread()
{
    request_stop();
    thread_.join();
}

void LoopThread::request_stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

bool LoopThread::wait_returned_until(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return returned_; });
}

void LoopThread::wake()
{
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

bool LoopThread::stop_requested() const
{
    const std::lock_guard lock(mutex_);
    return stopping_;
}

bool LoopThread::wait_for(std::chrono::steady_clock::duration length)
{
    return wait_until(std::chrono::steady_clock::now() + length);
}

bool LoopThread::wait_until(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return stopping_ || woken_; });
    // The wake is used up under the lock, so several given before this point count as one. The
    // stop flag is never cleared: once set, later waits return false at once.
    woken_ = false;
    return !stopping_;
}

bool LoopThread::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || woken_; });
    woken_ = false;
    return !stopping_;
}
