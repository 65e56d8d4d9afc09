// The alarm's sound on Windows, through winmm's PlaySoundW: Qt Multimedia is
// not built for this platform here.
#include <windows.h>
#include <mmsystem.h>

#include <iostream>

#include <QByteArray>
#include <QFile>

#include "gui/sound/alarm_sound.h"

struct AlarmSound::Player {
    QByteArray wav;  // played from memory, so kept while it may be playing
};

AlarmSound::AlarmSound(bool wanted, QObject* parent) : QObject(parent)
{
    if (!wanted) {
        return;
    }
    QFile file(QStringLiteral(":/alarm/alarm.wav"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cerr << "Kelvaro: the alarm sound is missing; the HIGH alarm only blinks\n";
        return;
    }
    player_ = std::make_unique<Player>(Player{file.readAll()});
    // Kept all the same: Windows plays on whichever output is there when the
    // alarm sounds, a headset plugged in later too.
    if (waveOutGetNumDevs() == 0) {
        std::cerr << "Kelvaro: no audio output; the HIGH alarm only blinks\n";
    }
}

// The player reads our bytes while it plays: stopped before they go.
AlarmSound::~AlarmSound()
{
    if (player_ != nullptr) {
        PlaySoundW(nullptr, nullptr, 0);
    }
}

void AlarmSound::play()
{
    if (player_ == nullptr) {
        return;
    }
    // Asynchronous: the reading is recorded and shown without waiting. No
    // default sound in its place when it cannot play.
    PlaySoundW(reinterpret_cast<LPCWSTR>(player_->wav.constData()), nullptr,
               SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
    ++plays_started_;
}

void AlarmSound::stop()
{
    if (player_ != nullptr) {
        PlaySoundW(nullptr, nullptr, 0);
    }
}
