#include "gui/supervisor/supervisor.h"

#include <cstdlib>
#include <iostream>

#include <QDateTime>

#include "gui/common/background_task.h"
#include "gui/supervisor/pin_change_dialog.h"
#include "gui/supervisor/pin_dialog.h"
#include "supervisor/pin_hash.h"
#include "supervisor/wrong_pins_file.h"

namespace {

// How often an open lock asks the clocks.
constexpr std::chrono::milliseconds longest_wait{1000};

// "YYYY-MM-DD HH:MM:SS+hh:mm" in the local zone, as the audit trail's own times.
std::string local_moment(PinLock::Time moment)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
    const int offset = local.offsetFromUtc();
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? '-' : '+')
                             .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    return (local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + zone).toStdString();
}

}  // namespace

PinLock::Now Supervisor::system_clocks()
{
    return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

Supervisor::Supervisor(const EditionTexts& texts, QWidget* main_window, std::filesystem::path wrong_pins_file,
                       SupervisorSettings settings, const AuditTrail& audit, Clocks clocks)
    : texts_(texts),
      main_window_(main_window),
      wrong_pins_file_(std::move(wrong_pins_file)),
      settings_(std::move(settings)),
      audit_(audit),
      clocks_(std::move(clocks)),
      lock_(settings_.unlock_for, read_wrong_pins(wrong_pins_file_, clocks_().wall))
{
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &Supervisor::time_up);
}

std::chrono::seconds Supervisor::refusal_left() const
{
    return lock_.refusal_left(clocks_().wall);
}

bool Supervisor::unlocked_now()
{
    time_up();
    return unlocked();
}

void Supervisor::run_unlocked(const std::function<void()>& action)
{
    if (!guarding() || unlocked_now()) {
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

void Supervisor::time_up()
{
    if (const std::optional<PinLock::Time> due = lock_.time_passed(clocks_())) {
        became_locked("time up, due " + local_moment(*due));
    } else {
        watch_the_time();
    }
}

void Supervisor::watch_the_time()
{
    if (const auto left = lock_.unlock_left(clocks_())) {
        expiry_.start(std::min(*left, longest_wait));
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
    if (!guarding() || settings_.machine_wide) {
        show_pin_setup_note(*this, settings_.machine_wide, settings_.machine_file, main_window_);
        return;
    }
    run_unlocked([this] { open_pin_change_dialog(*this, main_window_); });
}

void Supervisor::check_pin(QObject* context, const std::string& pin, const std::function<void(PinAnswer)>& done)
{
    run_pin_check(context, [pin](const std::string& hash) { return pin_matches(hash, pin); }, true, done);
}

void Supervisor::act_with_pin(QObject* context, std::function<bool(const std::string& hash)> act,
                              const std::function<void(PinAnswer)>& done)
{
    run_pin_check(context, std::move(act), false, done);
}

void Supervisor::run_pin_check(QObject* context, std::function<bool(const std::string& hash)> check, bool unlocks,
                               const std::function<void(PinAnswer)>& done)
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
        context, [hash = settings_.pin_hash, check = std::move(check)](BackgroundTask&) { return check(hash); },
        [this, done, unlocks](bool right) {
            pin_was_checked(right, unlocks);
            done(right ? PinAnswer::right : refusal_left().count() > 0 ? PinAnswer::refused : PinAnswer::wrong);
        });
    task->start();
}

void Supervisor::pin_was_checked(bool right, bool unlocks)
{
    const WrongPins before = lock_.wrong_pins();
    if (right && unlocks) {
        lock_.right_pin(clocks_());
        watch_the_time();
        audit_.record(audit_action::unlocked);
    } else if (right) {
        // The wrong PINs before it no longer count, but locked entries stay
        // locked. Open ones had none: a wrong PIN locks them.
        if (!lock_.unlocked()) {
            lock_.right_pin(clocks_());
            (void)lock_.lock();
        }
    } else {
        const bool closed = lock_.wrong_pin(clocks_().wall);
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
    if (!keep_pin_hash(settings_.pin_file, hash)) {
        return false;
    }
    settings_.pin_hash = hash;
    settings_.damaged.clear();
    audit_.record(audit_action::pin_changed);
    return true;
}
