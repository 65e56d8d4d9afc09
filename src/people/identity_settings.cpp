/*
 * Starts from the defaults and overwrites a setting only when the ini file gives a usable value,
 * so a bad hold_seconds does not cost the people path.
 */
#include "people/identity_settings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include "readings/ini_values.h"

IdentitySettings read_identity_settings(const std::filesystem::path& file, std::ostream& log)
{
    IdentitySettings settings;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return settings;
    }
    const QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    // As written: QSettings would take the backslashes of C:\Kelvaro\people.csv
    // as escapes.
    if (const auto people = raw_ini_value(file, "identity", "people")) {
        // Through UTF-16, because a path built from a narrow string on Windows would be read in
        // the active code page.
        settings.people_file = std::filesystem::path(QString::fromStdString(*people).toStdU16String());
    }
    const QVariant hold = ini.value(QStringLiteral("identity/hold_seconds"));
    if (hold.isValid()) {
        bool whole = false;
        const int seconds = hold.toString().trimmed().toInt(&whole);
        // Text such as 2.5 fails the conversion and leaves whole false; 0 and 86401 convert but
        // fail the range, while 1 and 86400 pass.
        if (whole && seconds >= 1 && seconds <= IdentitySettings::max_hold.count()) {
            settings.hold = std::chrono::seconds(seconds);
        } else {
            log << "Kelvaro: identity: hold_seconds is not a whole number of seconds from 1 to 86400; "
                   "a badge waits 20 seconds\n";
        }
    }
    return settings;
}
