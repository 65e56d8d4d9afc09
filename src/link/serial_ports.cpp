#include "link/serial_ports.h"

#include <QSerialPort>
#include <QString>

// Default line settings: only whether the port can be had matters here.
bool port_opens(const std::string& name)
{
    QSerialPort port;
    port.setPortName(QString::fromStdString(name));
    if (!port.open(QIODevice::ReadWrite)) {
        return false;
    }
    port.close();
    return true;
}

std::vector<std::string> serial_ports(const std::vector<std::string>& candidates,
                                      const std::function<bool(const std::string&)>& opens)
{
    std::vector<std::string> names;
    for (const auto& name : candidates) {
        if (opens(name)) {
            names.push_back(name);
        }
    }
    return names;
}
