#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "readings/loop_thread.h"

// A task run on a thread of its own at once, then every interval, until
// this goes; the destructor waits for a run in progress. The task is asked
// stop() between its steps when a run may take long. Whatever a run throws
// costs one line on log, named, and the next run comes as ever: an
// exception escaping the thread would end the whole console.
class RepeatingThread {
public:
    using Task = std::function<void(const std::function<bool()>& stop)>;

    RepeatingThread(std::string name, std::chrono::milliseconds interval, Task task, std::ostream& log);
    RepeatingThread(const RepeatingThread&) = delete;
    RepeatingThread& operator=(const RepeatingThread&) = delete;

    // Runs the task now rather than at the end of the interval.
    void wake();

private:
    void run();

    const std::string name_;
    const std::chrono::milliseconds interval_;
    const Task task_;
    std::ostream& log_;
    LoopThread thread_;  // last: it starts once the rest is in place
};
