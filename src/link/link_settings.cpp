#include "link/link_settings.h"

#include <QSettings>
#include <QVariant>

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

void remember_port(const QString& file, const std::string& port)
{
    QSettings ini(file, QSettings::IniFormat);
    ini.setValue(port_key, QString::fromStdString(port));
    ini.sync();
    // The file may also name the site's server and the reader's login.
    make_private(file.toStdString());
}
