#pragma once

#include <chrono>
#include <map>
#include <string>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "desk/desk_feed.h"
#include "gui/desk/alarm_window.h"
#include "gui/desk/desk_bell.h"

class AlarmSound;

// The desk's open alarms: a window each, and the sound. A HIGH's sound
// repeats until every open HIGH is answered or Silence mutes it; an offline
// or scanner alarm sounds once, unless muted. Acknowledge here asks the feed
// to record it; its window waits, ringing on, until the server has recorded
// it (the window closes) or refused it (the window says why). An
// acknowledgement from anywhere else marks the window and stops its sound.
// GUI thread only.
class DeskAlarms : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds repeat_every{2000};

    // windows_parent: the desk's window, which the alarm windows go with.
    DeskAlarms(const EditionTexts& texts, AlarmSound* sound, std::chrono::minutes mute_for,
               QWidget* windows_parent);

    void raise(const DeskAlarm& alarm);
    // By this or another desk.
    void acknowledged(const QString& key);
    // This desk's acknowledgement, which the server would not take.
    void refused(const QString& key, const QString& reason);
    // Whether an acknowledgement made here still waits for the server.
    bool acknowledging() const;

    // The alarm's window while it is open.
    AlarmWindow* window(const std::string& key) const;
    // Whether the repeating sound is on now; how often a sound was started.
    bool ringing() const { return bell_.ringing(std::chrono::steady_clock::now()); }
    int sounds_started() const { return sounds_started_; }

signals:
    // The operator's answer, for the feed to record.
    void acknowledge(QString key, QString comment);

private:
    void sound();
    void ring();
    void hush();

    const EditionTexts& texts_;
    AlarmSound* sound_;
    QWidget* windows_parent_;
    DeskBell bell_;
    QTimer repeat_;
    std::map<std::string, QPointer<AlarmWindow>> windows_;
    int sounds_started_ = 0;
};

// [desk] mute_minutes in kelvaro.ini: how long Silence lasts, 5 when unset
// or not a positive number.
std::chrono::minutes desk_mute_minutes(const QString& settings_file);
