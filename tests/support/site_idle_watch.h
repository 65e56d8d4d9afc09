#pragma once

#include <condition_variable>
#include <mutex>

#include "site/site_state.h"

// Waits until a site's forwarder reports that it works and nothing waits.
class IdleWatch : public SiteStateListener {
public:
    void site_state_changed(const SiteState& state) override
    {
        const std::lock_guard lock(mutex_);
        idle_ = state.link == SiteState::Link::working && state.waiting == 0;
        changed_.notify_all();
    }

    void wait_until_idle()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return idle_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool idle_ = false;
};
