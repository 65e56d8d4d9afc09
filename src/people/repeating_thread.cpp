/*
 * Runs the task, logs what it throws, then has the LoopThread wait out the interval; the loop ends
 * once wait_for returns false.
 */
#include "people/repeating_thread.h"

#include <exception>

RepeatingThread::RepeatingThread(std::string name, std::chrono::milliseconds interval, Task task,
                                 std::ostream& log)
    : name_(std::move(name)), interval_(interval), task_(std::move(task)), log_(log), thread_([this] { run(); })
{
}

void RepeatingThread::wake()
{
    thread_.wake();
}

void RepeatingThread::run()
{
    const std::function<bool()> stop = [this] { return thread_.stop_requested(); };
    do {
        try {
            task_(stop);
        } catch (const std::exception& error) {
            // Joined into one string first, so the line reaches the stream in a single insertion.
            log_ << "Kelvaro: " + name_ + ": run failed: " + error.what() + "\n" << std::flush;
        } catch (...) {
            log_ << "Kelvaro: " + name_ + ": run failed\n" << std::flush;
        }
    } while (thread_.wait_for(interval_));
}
