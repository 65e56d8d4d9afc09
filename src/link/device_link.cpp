#include "link/device_link.h"

#include <QString>
#include <QThread>

#include <iostream>
#include <utility>

#include "link/qt_serial_line.h"

namespace {

// The reader: opens its port on its own thread, where the port is read, and
// runs the connection until the port fails. A port that does not open ends it
// at once, showing nothing.
void thread_function(LinkContext context, const std::string& port_name)
{
    QtSerialLine line(QString::fromStdString(port_name));
    if (!line.open()) {
        return;
    }
    std::cout << "Connected to: " << port_name << std::endl;
    run_connection(line, context);
}

}  // namespace

DeviceLink::DeviceLink(LinkContext context) : context_(context) {}

// A QThread rather than a bare thread, so the port's notifiers have a Qt
// thread to live on.
void DeviceLink::start(const std::string& port_name)
{
    context_.pending.raise_flag();
    QThread* reader =
        QThread::create([context = context_, port_name] { thread_function(context, port_name); });
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start();
}

void DeviceLink::queue_command(std::string hex_text)
{
    context_.pending.queue_command(std::move(hex_text));
}
