/*
 * Tells from an INI file whether the alarm may sound: only "off", in any case, silences it.
 */
#include "gui/sound/alarm_sound.h"

#include <QSettings>

bool alarm_sound_wanted(const QString& settings_file)
{
    const QSettings settings(settings_file, QSettings::IniFormat);
    return settings.value(QStringLiteral("alarm/sound")).toString().compare(QStringLiteral("off"), Qt::CaseInsensitive)
           != 0;
}
