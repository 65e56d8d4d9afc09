#pragma once

#include <QObject>
#include <QString>

#include <memory>

// The HIGH alarm's short sound, shipped inside the program. Silent when
// kelvaro.ini says
//   [alarm]
//   sound=off
// when the PC has no audio output, or in a build without a sound player; the
// last two say so in one log line when it is made. GUI thread only.
class AlarmSound : public QObject {
public:
    AlarmSound(bool wanted, QObject* parent);
    ~AlarmSound() override;

    // Starts the sound and returns at once; a sound still playing starts over.
    void play();
    // Cuts a sound that is playing short; nothing when none is.
    void stop();
    // Whether play() starts the platform's player.
    bool audible() const { return player_ != nullptr; }
    // How many times the player was started, so that a test can tell the
    // sound was asked for where it cannot hear it.
    int plays_started() const { return plays_started_; }

private:
    struct Player;  // each platform's own
    std::unique_ptr<Player> player_;
    int plays_started_ = 0;
};

// Whether kelvaro.ini leaves the alarm's sound on: it is, unless its
// [alarm] sound key reads "off". A missing or unreadable file leaves it on.
bool alarm_sound_wanted(const QString& settings_file);
