#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>

// When the desk's alarm sound plays, handed the time at every step so that
// a test can drive it through a mute. An open HIGH rings until it is
// answered, here or at another desk. silence() mutes for mute_for; a HIGH
// raised after that rings again at once, and so do the ones still open.
class DeskBell {
public:
    using Time = std::chrono::steady_clock::time_point;

    explicit DeskBell(std::chrono::minutes mute_for) : mute_for_(mute_for) {}

    // A new HIGH is never muted by an earlier Silence.
    void high_raised(const std::string& key)
    {
        open_highs_.insert(key);
        muted_until_.reset();
    }
    // Answered or acknowledged elsewhere; an unknown key is no error.
    void answered(const std::string& key) { open_highs_.erase(key); }
    void silence(Time now) { muted_until_ = now + mute_for_; }

    // Whether the repeating sound plays now: a HIGH open and no mute.
    bool ringing(Time now) const { return !open_highs_.empty() && !muted(now); }
    bool muted(Time now) const { return muted_until_ && now < *muted_until_; }
    bool any_open() const { return !open_highs_.empty(); }

private:
    std::chrono::minutes mute_for_;
    std::set<std::string> open_highs_;
    std::optional<Time> muted_until_;
};
