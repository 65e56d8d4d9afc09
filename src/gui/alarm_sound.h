#pragma once

#include <QObject>
#include <QString>

class QSoundEffect;

// The HIGH alarm's short sound, shipped inside the program. Silent when
// kelvaro.ini says
//   [alarm]
//   sound=off
// when the PC has no audio output, or in a build without Qt Multimedia; the
// last two say so in one log line when it is made. GUI thread only.
class AlarmSound : public QObject {
public:
    AlarmSound(bool wanted, QObject* parent);

    // Starts the sound and returns at once; a sound still playing starts over.
    void play();
    bool audible() const { return effect_ != nullptr; }

private:
    QSoundEffect* effect_ = nullptr;
};

// Whether kelvaro.ini leaves the alarm's sound on: it is, unless its
// [alarm] sound key reads "off". A missing or unreadable file leaves it on.
bool alarm_sound_wanted(const QString& settings_file);
