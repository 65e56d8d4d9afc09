#include "gui/sound/alarm_sound.h"

#include <iostream>

// The build for a platform without a sound player.
struct AlarmSound::Player {};

AlarmSound::AlarmSound(bool wanted, QObject* parent) : QObject(parent)
{
    if (wanted) {
        std::cerr << "Kelvaro: built without sound; the HIGH alarm only blinks\n";
    }
}

AlarmSound::~AlarmSound() = default;

void AlarmSound::play() {}

void AlarmSound::stop() {}
