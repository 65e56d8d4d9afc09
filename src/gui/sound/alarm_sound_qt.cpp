/*
 * Plays the alarm through QSoundEffect. The constructor settles once whether there is a player;
 * without one, play and stop do nothing.
 */
#include "gui/sound/alarm_sound.h"

#include <iostream>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

struct AlarmSound::Player {
    QSoundEffect effect;
};

AlarmSound::AlarmSound(bool wanted, QObject* parent) : QObject(parent)
{
    if (!wanted) {
        return;
    }
    // Asked once: an output plugged in after a start without one brings no sound until the object
    // is made anew.
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        std::cerr << "Kelvaro: no audio output; the HIGH alarm only blinks\n";
        return;
    }
    // Loaded now, so that a HIGH reading only has to start it.
    player_ = std::make_unique<Player>();
    player_->effect.setAudioDevice(output);
    player_->effect.setSource(QUrl(QStringLiteral("qrc:/alarm/alarm.wav")));
}

// Defined here because unique_ptr needs the complete Player to delete it.
AlarmSound::~AlarmSound() = default;

void AlarmSound::play()
{
    if (player_ != nullptr) {
        player_->effect.play();
        ++plays_started_;
    }
}

void AlarmSound::stop()
{
    if (player_ != nullptr) {
        player_->effect.stop();
    }
}
