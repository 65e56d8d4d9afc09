#include "supervisor/supervisor_settings.h"

#include <algorithm>
#include <ostream>

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "readings/private_files.h"
#include "supervisor/pin_hash.h"

namespace {

const QString pin_key = QStringLiteral("roles/supervisor_pin");
const QString minutes_key = QStringLiteral("roles/unlock_minutes");
const QString wrong_key = QStringLiteral("roles/wrong_pins");
const QString refused_key = QStringLiteral("roles/refused_until");

// A hash holds commas ("m=65536,t=2,p=1"), which an INI value written
// without quotes, by hand or by QSettings itself, splits into a list.
std::string text_of(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(',')).trimmed().toStdString();
    }
    return value.toString().trimmed().toStdString();
}

// QSettings writes back what it read as a list as several quoted pieces;
// the hash is put back as one quoted value, as an administrator reads it.
void keep_hash_whole(QSettings& ini)
{
    const QVariant hash = ini.value(pin_key);
    if (hash.typeId() == QMetaType::QStringList) {
        ini.setValue(pin_key, QString::fromStdString(text_of(hash)));
    }
}

bool written(QSettings& ini, const std::string& file)
{
    ini.sync();
    make_private(file);
    return ini.status() == QSettings::NoError;
}

}  // namespace

SupervisorSettings read_supervisor_settings(const std::string& file, std::ostream& log)
{
    const QSettings ini(QString::fromStdString(file), QSettings::IniFormat);
    SupervisorSettings settings;
    settings.pin_hash = text_of(ini.value(pin_key));
    if (!settings.pin_hash.empty() && !is_pin_hash(settings.pin_hash)) {
        settings.damaged = file + ": [roles] supervisor_pin= is no Argon2id hash; "
                                  "every supervisor entry stays locked";
    }
    const QVariant minutes = ini.value(minutes_key);
    if (minutes.isValid()) {
        bool whole = false;
        const int value = minutes.toString().trimmed().toInt(&whole);
        if (whole && value >= 1) {
            settings.unlock_for = std::chrono::minutes(value);
        } else {
            log << "Kelvaro: " + file + ": [roles] unlock_minutes= is not a number of minutes from 1 on; 5 it is\n";
        }
    }
    settings.wrong.in_a_row = std::max(0, ini.value(wrong_key, 0).toInt());
    bool number = false;
    const qint64 refused = ini.value(refused_key).toLongLong(&number);
    if (number) {
        settings.wrong.refused_until = std::chrono::system_clock::time_point(std::chrono::seconds(refused));
    }
    return settings;
}

bool keep_wrong_pins(const std::string& file, const WrongPins& wrong)
{
    QSettings ini(QString::fromStdString(file), QSettings::IniFormat);
    keep_hash_whole(ini);
    if (wrong.in_a_row == 0) {
        ini.remove(wrong_key);
    } else {
        ini.setValue(wrong_key, wrong.in_a_row);
    }
    if (wrong.refused_until) {
        // Rounded up, so that a restart never shortens the wait.
        ini.setValue(refused_key, static_cast<qlonglong>(
                                      std::chrono::ceil<std::chrono::seconds>(
                                          wrong.refused_until->time_since_epoch())
                                          .count()));
    } else {
        ini.remove(refused_key);
    }
    return written(ini, file);
}

bool keep_pin_hash(const std::string& file, const std::string& hash)
{
    QSettings ini(QString::fromStdString(file), QSettings::IniFormat);
    ini.setValue(pin_key, QString::fromStdString(hash));
    return written(ini, file);
}
