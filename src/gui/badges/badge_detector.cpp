/*
 * Tells the caller, key by key, whether to pass a key on, hold it back or take a finished badge.
 * Held keys are either released, when the run turns out to be no badge, or replaced by the badge.
 */
#include "gui/badges/badge_detector.h"

void BadgeDetector::reset()
{
    run_.clear();
    length_ = 0;
    holding_ = false;
}

BadgeDetector::Step BadgeDetector::key_pressed(Key key, std::string_view text, Time at)
{
    using Then = Step::Then;
    Step step;
    if (key == Key::repeated) {
        key = in_time(at) ? Key::printable : Key::other;
    }
    switch (key) {
    case Key::modifier:
        step.key = holding_ ? Then::hold : Then::pass;
        return step;
    case Key::printable:
        if (!in_time(at)) {
            // Read before reset, which clears holding_.
            step.release_held = holding_;
            reset();
        }
        ++length_;
        last_ = at;
        if (length_ > max_length) {
            // Too long for a badge: what was held goes on, and so does the rest.
            step.release_held = step.release_held || holding_;
            holding_ = false;
            run_.clear();
            return step;
        }
        run_ += text;
        holding_ = true;
        step.key = Then::hold;
        return step;
    case Key::end:
        // holding_ is false once a run has passed max_length, so an overlong run cannot end as a
        // badge.
        if (holding_ && in_time(at) && length_ >= min_length) {
            step.key = Then::badge;
            step.badge = std::move(run_);
            reset();
            return step;
        }
        break;
    case Key::repeated:
    case Key::other:
        break;
    }
    step.release_held = holding_;
    reset();
    return step;
}
