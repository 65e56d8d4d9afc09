#include "gui/alarm_sound.h"

#include <iostream>

// The build for a platform without Qt Multimedia.
AlarmSound::AlarmSound(bool wanted, QObject* parent) : QObject(parent)
{
    if (wanted) {
        std::cerr << "Kelvaro: built without sound; the HIGH alarm only blinks\n";
    }
}

void AlarmSound::play() {}
