#include "link/device_link.h"

#include <QString>
#include <QThread>

#include <iostream>
#include <utility>

#include "link/qt_serial_line.h"

DeviceLink::DeviceLink(LinkContext context) : context_(context) {}

// The port is created on the reader's own thread, where it is read; a QThread
// rather than a bare thread, so the port's notifiers have a Qt thread to live on.
void DeviceLink::start(const std::string& port_name)
{
    context_.pending.raise_flag();
    QThread* reader = QThread::create([context = context_, name = port_name]() mutable {
        QtSerialLine line(QString::fromStdString(name));
        if (!line.open()) {
            return;
        }
        std::cout << "Connected to: " << name << std::endl;
        run_connection(line, context);
    });
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start();
}

void DeviceLink::queue_command(std::string hex_text)
{
    context_.pending.queue_command(std::move(hex_text));
}
