#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "editions/edition_texts.h"
#include "readings/audit_trail.h"
#include "supervisor/pin_lock.h"
#include "supervisor/supervisor_settings.h"

class QWidget;

// What a PIN check came to.
enum class PinAnswer { right, wrong, refused, damaged };

// The supervisor's side of the console: whether History, Open Log, the
// device and Wi-Fi dialogs, COM, Exit and the PIN menu are open, asking for
// the PIN in a modal dialog when they are not. Without a PIN nothing is
// guarded. Unlocking, locking, wrong PINs and a new PIN each leave a row in
// the audit trail; the count of wrong PINs is kept in its own file. GUI
// thread only; the hash is checked on a thread of its own.
class Supervisor : public QObject {
    Q_OBJECT
public:
    Supervisor(const EditionTexts& texts, QWidget* main_window, std::filesystem::path wrong_pins_file,
               SupervisorSettings settings, const AuditTrail& audit);

    // A PIN is set, usable or damaged.
    bool guarding() const { return !settings_.pin_hash.empty() || damaged(); }
    bool unlocked() const { return lock_.unlocked(); }
    bool damaged() const { return !settings_.damaged.empty(); }
    std::chrono::seconds refusal_left() const;

    // Runs action at once when nothing is guarded or the entries are open;
    // otherwise asks for the PIN first, and runs it once the right one came.
    void run_unlocked(const std::function<void()>& action);
    // Locks at once (the Lock menu entry); nothing when already locked.
    void lock();
    // The PIN menu entry: changes the PIN, after the current one. Where the
    // console cannot set it safely (none is set yet, or it is the
    // machine-wide file's) it says how an administrator does.
    void change_pin();

    // Checks pin off the GUI thread; done gets the answer on the GUI thread,
    // unless context is gone by then.
    void check_pin(QObject* context, const std::string& pin, const std::function<void(PinAnswer)>& done);
    // Keeps the new hash once it is made; false when its file cannot be written.
    bool set_pin_hash(const std::string& hash);

    const EditionTexts& texts() const { return texts_; }

signals:
    // The entries locked, however: every guarded window closes.
    void locked();

private:
    void pin_was_checked(bool right);
    void time_up();
    void became_locked(const std::string& why);

    const EditionTexts& texts_;
    QPointer<QWidget> main_window_;
    const std::filesystem::path wrong_pins_file_;
    SupervisorSettings settings_;
    const AuditTrail& audit_;
    PinLock lock_;
    // Wakes the lock at its end; the lock itself says whether it has come.
    QTimer expiry_;
};
