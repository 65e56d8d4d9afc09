#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "editions/edition_texts.h"

// Who a reading is stored with.
struct PersonIdentity {
    std::string employee_id;
    std::string name;
    std::string contact;

    bool operator==(const PersonIdentity&) const = default;
};

// The identity every new reading takes: the edition's placeholders, or for a
// while the person a badge named. The GUI thread holds a person, a reader
// takes it for one burst and lets it go; each step is one lock, so a reading
// never gets half of one person and half of another. Times are handed in.
class CurrentPerson {
public:
    using Clock = std::chrono::steady_clock;

    // What a burst took: release() it after the burst's readings are recorded.
    struct Taken {
        PersonIdentity identity;
        std::uint64_t hold;  // 0: the placeholders
    };

    explicit CurrentPerson(const EditionTexts& texts);

    // Called after every change, on the thread that made it, outside the
    // lock. Set once, before any reader starts.
    void on_change(std::function<void()> listener);

    // A badge's person, for the next reading recorded before until; replaces
    // any person held before.
    void hold(const PersonIdentity& person, Clock::time_point until);
    // The person a reading recorded at now is stored with.
    Taken take(Clock::time_point now) const;
    // Back to the placeholders, unless another badge came since take().
    void release(std::uint64_t hold);
    // Back to the placeholders once the hold has run out.
    void expire(Clock::time_point now);

    // The person held for the screen; nothing when the placeholders are.
    std::optional<PersonIdentity> held(Clock::time_point now) const;
    const PersonIdentity& placeholders() const { return placeholders_; }

private:
    bool holding(Clock::time_point now) const;
    void changed() const;

    const PersonIdentity placeholders_;
    std::function<void()> listener_;
    mutable std::mutex mutex_;
    PersonIdentity person_;              // guarded by mutex_
    Clock::time_point until_;            // guarded by mutex_
    std::uint64_t hold_ = 0;             // guarded by mutex_; 0 while nobody is held
    std::uint64_t last_hold_ = 0;        // guarded by mutex_
};
