/*
 * Plays the alarm through a sound effect made only when sound is wanted and an output exists;
 * otherwise effect_ stays null and play does nothing.
 */
#include "gui/alarm_sound.h"

#include <iostream>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

AlarmSound::AlarmSound(bool wanted, QObject* parent) : QObject(parent)
{
    if (!wanted) {
        return;
    }
    // Looked up once: an output connected later leaves effect_ null.
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        std::cerr << "Kelvaro: no audio output; the HIGH alarm only blinks\n";
        return;
    }
    // Loaded now, so that a HIGH reading only has to start it.
    effect_ = new QSoundEffect(output, this);
    effect_->setSource(QUrl(QStringLiteral("qrc:/alarm/alarm.wav")));
}

void AlarmSound::play()
{
    if (effect_ != nullptr) {
        effect_->play();
    }
}
