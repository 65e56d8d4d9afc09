/*
 * Decides whether guarded actions may run, and keeps the lock, its timer, the audit trail and the
 * count of wrong PINs in step. run_unlocked acts at once or goes through the PIN dialog, which
 * calls check_pin; the hash is compared in a background task and pin_was_checked takes in the
 * result. Locking by hand, by time or by a wrong PIN ends in became_locked, whose signal tells the
 * windows.
 */
#include "gui/supervisor/supervisor.h"

#include <iostream>

#include "gui/common/background_task.h"
#include "gui/supervisor/pin_change_dialog.h"
#include "gui/supervisor/pin_dialog.h"
#include "supervisor/pin_hash.h"
#include "supervisor/wrong_pins_file.h"

namespace {

PinLock::Time now()
{
    return std::chrono::system_clock::now();
}

}  // namespace

// lock_ reads wrong_pins_file_ and settings_ after the parameters were moved into them, so both
// must stay declared before it.
Supervisor::Supervisor(const EditionTexts& texts, QWidget* main_window, std::filesystem::path wrong_pins_file,
                       SupervisorSettings settings, const AuditTrail& audit)
    : texts_(texts),
      main_window_(main_window),
      wrong_pins_file_(std::move(wrong_pins_file)),
      settings_(std::move(settings)),
      audit_(audit),
      lock_(settings_.unlock_for, read_wrong_pins(wrong_pins_file_, now()))
{
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &Supervisor::time_up);
}

std::chrono::seconds Supervisor::refusal_left() const
{
    return lock_.refusal_left(now());
}

void Supervisor::run_unlocked(const std::function<void()>& action)
{
    if (!guarding() || unlocked()) {
        action();
        return;
    }
    ask_for_pin(*this, main_window_, action);
}

void Supervisor::lock()
{
    if (lock_.lock()) {
        became_locked("Lock");
    }
}

// The timer runs on the monotonic clock; the lock decides by the time of
// day, and a clock set back only wakes the timer again.
void Supervisor::time_up()
{
    if (lock_.time_passed(now())) {
        became_locked("time up");
    } else if (const auto left = lock_.unlock_left(now())) {
        // If the clock was set back 5 minutes while unlocked, the timer fires with 5 minutes left
        // by the time of day, and runs again for those.
        expiry_.start(*left);
    }
}

// Every way into locked comes here.
void Supervisor::became_locked(const std::string& why)
{
    expiry_.stop();
    audit_.record(audit_action::locked, why);
    emit locked();
}

void Supervisor::change_pin()
{
    // Tested first, because run_unlocked would open the change dialog without asking when no PIN
    // is set.
    if (!guarding() || settings_.machine_wide) {
        show_pin_setup_note(*this, settings_.machine_wide, settings_.machine_file, main_window_);
        return;
    }
    run_unlocked([this] { open_pin_change_dialog(*this, main_window_); });
}

void Supervisor::check_pin(QObject* context, const std::string& pin, const std::function<void(PinAnswer)>& done)
{
    if (damaged()) {
        done(PinAnswer::damaged);
        return;
    }
    if (refusal_left().count() > 0) {
        done(PinAnswer::refused);
        return;
    }
    BackgroundTask* task = background_task<bool>(
        context, [hash = settings_.pin_hash, pin](BackgroundTask&) { return pin_matches(hash, pin); },
        [this, done](bool right) {
            // The lock takes in this try first; refusal_left then already tells whether it brought
            // on a refusal.
            pin_was_checked(right);
            done(right ? PinAnswer::right : refusal_left().count() > 0 ? PinAnswer::refused : PinAnswer::wrong);
        });
    task->start();
}

void Supervisor::pin_was_checked(bool right)
{
    const WrongPins before = lock_.wrong_pins();
    if (right) {
        lock_.right_pin(now());
        expiry_.start(settings_.unlock_for);
        audit_.record(audit_action::unlocked);
    } else {
        // A wrong PIN can also come while unlocked, from the change dialog, and may close the
        // lock. The audit trail then gets the wrong PIN before the locking.
        const bool closed = lock_.wrong_pin(now());
        audit_.record(audit_action::wrong_pin, std::to_string(lock_.wrong_pins().in_a_row) + " in a row");
        if (closed) {
            became_locked("wrong PIN");
        }
    }
    if (lock_.wrong_pins() != before && !keep_wrong_pins(wrong_pins_file_, lock_.wrong_pins())) {
        std::cerr << "Kelvaro: " + wrong_pins_file_.string() + ": the count of wrong PINs cannot be kept\n"
                  << std::flush;
    }
}

bool Supervisor::set_pin_hash(const std::string& hash)
{
    // The file goes first: if it cannot be written, the old hash and any damage mark stay as they
    // were.
    if (!keep_pin_hash(settings_.pin_file, hash)) {
        return false;
    }
    settings_.pin_hash = hash;
    settings_.damaged.clear();
    audit_.record(audit_action::pin_changed);
    return true;
}
