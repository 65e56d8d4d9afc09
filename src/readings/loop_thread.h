#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own for a loop that waits between its rounds. Going, it
// asks the loop to stop, ends a wait under way at once, and waits for the
// loop to return: declare it last in its owner, so that it starts once the
// rest is built and stops before the rest goes.
class LoopThread {
public:
    explicit LoopThread(std::function<void()> loop);
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // Ends the loop's present wait, or its next one, early. A wake is never
    // lost: one given between two waits ends the next.
    void wake();
    // Any thread; true once this is going, or once request_stop was called.
    bool stop_requested() const;
    // Any thread: asks the loop to stop, ending a wait under way, without
    // waiting for it to return.
    void request_stop();
    // Any thread but the loop's own: true once the loop has returned, false
    // when the deadline came first.
    bool wait_returned_until(std::chrono::steady_clock::time_point deadline);

    // The loop's own thread: waits for the length, a wake or a stop; false
    // once a stop is requested, the loop then to return.
    bool wait_for(std::chrono::steady_clock::duration length);
    bool wait_until(std::chrono::steady_clock::time_point deadline);
    // Without a deadline.
    bool wait();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;  // guarded by mutex_
    bool woken_ = false;     // guarded by mutex_
    bool returned_ = false;  // guarded by mutex_
    std::thread thread_;     // last, so that it starts once the rest is built
};
