/*
 * Reads the site's time zone from an ini file, falling back to the system's zone when the file or
 * the key is absent, but throwing on a name that is set and unknown.
 */
#include "desk/site_zone.h"

#include <QSettings>

#include "readings/ini_values.h"

QTimeZone read_site_zone(const std::filesystem::path& file)
{
    // With an error code, exists does not throw: a path that cannot be examined counts as absent.
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return QTimeZone::systemTimeZone();
    }
    const QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    const QString name = ini_text(ini, QStringLiteral("site/zone"));
    if (name.isEmpty()) {
        return QTimeZone::systemTimeZone();
    }
    const QTimeZone zone(name.toUtf8());
    if (!zone.isValid()) {
        throw SiteConfigError(file.string() + ": [site] zone=" + name.toStdString()
                              + " is not a time zone this system knows (an IANA name, such as Europe/Madrid)");
    }
    return zone;
}
