#include "people/identity_settings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

IdentitySettings read_identity_settings(const std::filesystem::path& file, std::ostream& log)
{
    IdentitySettings settings;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return settings;
    }
    const QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    // A file name with a comma reads as a list.
    const QVariant people = ini.value(QStringLiteral("identity/people"));
    const QString people_text = people.typeId() == QMetaType::QStringList
                                    ? people.toStringList().join(QLatin1Char(','))
                                    : people.toString();
    settings.people_file = std::filesystem::path(people_text.trimmed().toStdU16String());
    const QVariant hold = ini.value(QStringLiteral("identity/hold_seconds"));
    if (hold.isValid()) {
        bool whole = false;
        const int seconds = hold.toString().trimmed().toInt(&whole);
        if (whole && seconds >= 1 && seconds <= IdentitySettings::max_hold.count()) {
            settings.hold = std::chrono::seconds(seconds);
        } else {
            log << "Kelvaro: identity: hold_seconds is not a whole number of seconds from 1 to 86400; "
                   "a badge waits 20 seconds\n";
        }
    }
    return settings;
}
