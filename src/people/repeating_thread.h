#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A task run on a thread of its own at once, then every interval, until
// this goes; the destructor waits for a run in progress. The task is asked
// stop() between its steps when a run may take long.
class RepeatingThread {
public:
    using Task = std::function<void(const std::function<bool()>& stop)>;

    RepeatingThread(std::chrono::milliseconds interval, Task task);
    ~RepeatingThread();
    RepeatingThread(const RepeatingThread&) = delete;
    RepeatingThread& operator=(const RepeatingThread&) = delete;

    // Runs the task now rather than at the end of the interval.
    void wake();

private:
    void run();
    bool stopping();

    const std::chrono::milliseconds interval_;
    const Task task_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool stopping_ = false;  // guarded by mutex_
    bool wake_ = false;      // guarded by mutex_
    std::thread thread_;
};
