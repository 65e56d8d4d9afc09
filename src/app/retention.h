#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "readings/loop_thread.h"

// The site's retention period, [store] keep_days=N in kelvaro.ini: at
// start-up and then once a day, readings older than N days leave the local
// store (never one still waiting for the site) and workbooks older than N
// days leave data_log. Runs on a thread of its own in the working folder.

// N, or nothing when the key is absent (everything is kept) or is not a
// whole number of days from 1 on, which costs one line on log.
std::optional<int> read_keep_days(const std::filesystem::path& file, std::ostream& log);

struct RetentionCounts {
    long long readings = 0;
    long long exports = 0;
};

// One pass, for the local day today: what leaves, and one line on log
// saying how many, without personal data. stop is asked between small steps.
RetentionCounts retention_pass(int keep_days, const std::function<bool()>& stop, std::ostream& log);

class Retention {
public:
    // A pass at once, then one a day, until this goes.
    Retention(int keep_days, std::ostream& log);
    ~Retention();
    Retention(const Retention&) = delete;
    Retention& operator=(const Retention&) = delete;

private:
    void run();

    int keep_days_;
    std::ostream& log_;
    LoopThread thread_;  // last: it starts once the rest is in place
};

// At start-up: a Retention when kelvaro.ini sets keep_days, else nothing.
std::unique_ptr<Retention> start_retention(std::optional<int> keep_days, std::ostream& log);
