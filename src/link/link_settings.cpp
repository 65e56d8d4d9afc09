#include "link/link_settings.h"

#include <QSettings>
#include <QVariant>

#include "readings/ini_values.h"
#include "readings/private_files.h"

namespace {

const QString port_key = QStringLiteral("link/port");
const QString reconnect_key = QStringLiteral("link/reconnect");

}  // namespace

LinkSettings read_link_settings(const QString& file)
{
    const QSettings ini(file, QSettings::IniFormat);
    LinkSettings settings;
    if (ini.status() != QSettings::NoError) {
        return settings;
    }
    // A value with a comma reads as a list, which names no port.
    const QVariant port = ini.value(port_key);
    if (port.typeId() == QMetaType::QString) {
        settings.port = port.toString().trimmed().toStdString();
    }
    settings.reconnect = ini.value(reconnect_key, true).toString().trimmed().toLower() != "false";
    return settings;
}

// Only the port's line changes: the rest of the file stays as its
// administrator wrote it.
void remember_port(const QString& file, const std::string& port)
{
    const std::filesystem::path path(file.toStdU16String());
    set_ini_value(path, "link", "port", port);
    // The file may also name the site's server and the reader's login.
    make_private(path);
}
