/*
 * Holds actions back until the right PIN has come. run_unlocked runs an action now or has the PIN
 * dialog ask first, and the dialog returns through check_pin, which compares hashes in a
 * background task. pin_was_checked then updates the lock, the timer, the audit trail and the
 * stored count of wrong PINs. The Lock entry and the timer both end in lock_because.
 */
#include "gui/supervisor.h"

#include <iostream>

#include "gui/background_task.h"
#include "gui/pin_change_dialog.h"
#include "gui/pin_dialog.h"
#include "supervisor/pin_hash.h"

namespace {

PinLock::Time now()
{
    return std::chrono::system_clock::now();
}

}  // namespace

// lock_ is built from settings_, not from the moved-from parameter, so settings_ has to be
// declared before it.
Supervisor::Supervisor(const EditionTexts& texts, QWidget* main_window, std::string settings_file,
                       SupervisorSettings settings, const AuditTrail& audit)
    : texts_(texts),
      main_window_(main_window),
      settings_file_(std::move(settings_file)),
      settings_(std::move(settings)),
      audit_(audit),
      lock_(settings_.unlock_for, settings_.wrong)
{
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, [this] { lock_because("time up"); });
}

bool Supervisor::unlocked() const
{
    return lock_.unlocked(now());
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
    lock_because("Lock");
}

void Supervisor::lock_because(const std::string& why)
{
    expiry_.stop();
    // Already locked: no second audit row and no second signal.
    if (!lock_.unlocked_until()) {
        return;
    }
    lock_.lock();
    audit_.record(audit_action::locked, why);
    emit locked();
}

void Supervisor::change_pin()
{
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
            // Counted before refusal_left is asked, so the wrong PIN that starts a refusal is
            // answered refused, not wrong.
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
        lock_.wrong_pin(now());
        audit_.record(audit_action::wrong_pin, std::to_string(lock_.wrong_pins().in_a_row) + " in a row");
    }
    // Written only when the count changed; a failed write is reported, and the count in memory
    // still holds.
    if (lock_.wrong_pins() != before && !keep_wrong_pins(settings_file_, lock_.wrong_pins())) {
        std::cerr << "Kelvaro: " + settings_file_ + ": the count of wrong PINs cannot be kept\n" << std::flush;
    }
}

bool Supervisor::set_pin_hash(const std::string& hash)
{
    if (!keep_pin_hash(settings_file_, hash)) {
        return false;
    }
    // Memory follows the file: after a failed write the old hash stays in force.
    settings_.pin_hash = hash;
    settings_.damaged.clear();
    audit_.record(audit_action::pin_changed);
    return true;
}
