#include "gui/desk/desk_alarms.h"

#include <QSettings>

#include "gui/sound/alarm_sound.h"

DeskAlarms::DeskAlarms(const EditionTexts& texts, AlarmSound* sound, std::chrono::minutes mute_for,
                       QWidget* windows_parent)
    : QObject(windows_parent), texts_(texts), sound_(sound), windows_parent_(windows_parent), bell_(mute_for)
{
    repeat_.setInterval(repeat_every);
    connect(&repeat_, &QTimer::timeout, this, &DeskAlarms::ring);
}

void DeskAlarms::raise(const DeskAlarm& alarm)
{
    if (windows_.count(alarm.key) != 0) {
        return;
    }
    auto* window = new AlarmWindow(texts_, alarm, windows_parent_);
    // Answered here, it is done with: a day of alarms must not stay as hidden windows.
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows_[alarm.key] = window;
    connect(window, &AlarmWindow::acknowledgeClicked, this, [this, window](const QString& comment) {
        const std::string key = window->alarm().key;
        emit acknowledge(QString::fromStdString(key), comment);
        bell_.answered(key);
        window->close();
        hush();
    });
    connect(window, &AlarmWindow::silenceClicked, this, [this] {
        bell_.silence(std::chrono::steady_clock::now());
        hush();
    });
    window->adjustSize();
    // Over the middle of the desk's window, each next one a little lower
    // and to the right, so that none hides another whole.
    const int open = static_cast<int>(windows_parent_->findChildren<AlarmWindow*>().size()) - 1;
    const QPoint middle = windows_parent_->geometry().center() - window->rect().center();
    window->move(middle + QPoint(32, 32) * (open % 8));
    window->show();
    window->raise();
    window->activateWindow();
    if (alarm.kind == DeskAlarm::Kind::high) {
        bell_.high_raised(alarm.key);
        repeat_.start();
        sound();
    } else if (!bell_.muted(std::chrono::steady_clock::now())) {
        sound();
    }
}

void DeskAlarms::acknowledged(const QString& key)
{
    const std::string id = key.toStdString();
    bell_.answered(id);
    const auto found = windows_.find(id);
    if (found != windows_.end() && found->second != nullptr) {
        found->second->mark_acknowledged();
    }
    hush();
}

AlarmWindow* DeskAlarms::window(const std::string& key) const
{
    const auto found = windows_.find(key);
    return found == windows_.end() ? nullptr : found->second.data();
}

void DeskAlarms::sound()
{
    sound_->play();
    ++sounds_started_;
}

// Every repeat_every while a HIGH is open: the sound again, none while
// muted. The timer goes on through a mute, so the sound comes back after it.
void DeskAlarms::ring()
{
    if (bell_.ringing(std::chrono::steady_clock::now())) {
        sound();
    }
}

// After an answer or Silence: a sound playing stops at once unless a HIGH
// still rings.
void DeskAlarms::hush()
{
    if (bell_.ringing(std::chrono::steady_clock::now())) {
        return;
    }
    sound_->stop();
    if (!bell_.any_open()) {
        repeat_.stop();
    }
}

std::chrono::minutes desk_mute_minutes(const QString& settings_file)
{
    const QSettings settings(settings_file, QSettings::IniFormat);
    bool number = false;
    const int minutes = settings.value(QStringLiteral("desk/mute_minutes")).toInt(&number);
    return std::chrono::minutes(number && minutes > 0 ? minutes : 5);
}
