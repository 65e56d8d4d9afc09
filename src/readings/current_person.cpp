/*
 * Keeps the identity for new readings under one mutex and numbers each hold, so that a late
 * release cannot drop a newer person. take() copies out the person with that number, and release()
 * clears the hold only while the number is still current. Changes leave the lock before changed()
 * runs, so the listener may call held() without deadlock.
 */
#include "readings/current_person.h"

#include <algorithm>

namespace {

// A row always carries the bare placeholder word.
std::string without_spaces(std::string_view text)
{
    std::string kept(text);
    kept.erase(std::remove(kept.begin(), kept.end(), ' '), kept.end());
    return kept;
}

}  // namespace

CurrentPerson::CurrentPerson(const EditionTexts& texts)
    : placeholders_{without_spaces(texts.new_reading_id), without_spaces(texts.new_reading_name),
                    without_spaces(texts.new_reading_contact)},
      person_(placeholders_)
{
}

void CurrentPerson::on_change(std::function<void()> listener)
{
    listener_ = std::move(listener);
}

void CurrentPerson::hold(const PersonIdentity& person, Clock::time_point until)
{
    {
        const std::lock_guard lock(mutex_);
        person_ = person;
        until_ = until;
        hold_ = ++last_hold_;
    }
    changed();
}

CurrentPerson::Taken CurrentPerson::take(Clock::time_point now) const
{
    const std::lock_guard lock(mutex_);
    if (!holding(now)) {
        return {placeholders_, 0};
    }
    return {person_, hold_};
}

void CurrentPerson::release(std::uint64_t hold)
{
    {
        const std::lock_guard lock(mutex_);
        // If badge A got hold 1 and badge B hold 2 before A's burst was done, release(1) finds
        // hold_ at 2 and leaves B in place.
        if (hold == 0 || hold != hold_) {
            return;
        }
        person_ = placeholders_;
        hold_ = 0;
    }
    changed();
}

void CurrentPerson::expire(Clock::time_point now)
{
    {
        const std::lock_guard lock(mutex_);
        if (hold_ == 0 || holding(now)) {
            return;
        }
        person_ = placeholders_;
        hold_ = 0;
    }
    changed();
}

std::optional<PersonIdentity> CurrentPerson::held(Clock::time_point now) const
{
    const std::lock_guard lock(mutex_);
    if (!holding(now)) {
        return std::nullopt;
    }
    return person_;
}

// The caller must have mutex_ locked. A now equal to until_ is already too late.
bool CurrentPerson::holding(Clock::time_point now) const
{
    return hold_ != 0 && now < until_;
}

void CurrentPerson::changed() const
{
    if (listener_) {
        listener_();
    }
}
