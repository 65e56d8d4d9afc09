#include "link/device_link.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <utility>

#include "link/serial_line.h"

// What a reader's thread and the link share; it outlives both.
struct DeviceLink::Reader {
    std::atomic<bool> stop{false};
    std::atomic<bool> connected{false};
    QPointer<QThread> thread;
};

namespace {

// The reader: opens its port on its own thread, where the port is read, and
// runs the connection until the port fails or a stop is asked. A port that
// does not open ends it at once, showing nothing.
template <typename Reader>
void thread_function(LinkContext context, const std::string& port_name, Reader& reader)
{
    const std::unique_ptr<SerialLine> line = open_serial_line(port_name);
    if (!line) {
        return;
    }
    reader.connected = true;
    std::cout << "Connected to: " << port_name << std::endl;
    run_connection(*line, context, reader.stop);
}

}  // namespace

DeviceLink::DeviceLink(LinkContext context) : context_(context) {}

DeviceLink::~DeviceLink()
{
    stop_all(std::chrono::seconds(2));
}

// A QThread rather than a bare thread, so the port's notifiers have a Qt
// thread to live on.
bool DeviceLink::start(const std::string& port_name)
{
    if (holds(port_name)) {
        context_.pending.repeat_last_sent();
        return false;
    }
    auto reader = std::make_shared<Reader>();
    QThread* thread = QThread::create(
        [context = context_, port_name, reader] { thread_function(context, port_name, *reader); });
    reader->thread = thread;
    readers_[port_name] = reader;
    QObject::connect(thread, &QThread::finished, this, [this, port_name, reader] { forget(port_name, reader); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return true;
}

void DeviceLink::forget(const std::string& port_name, const std::shared_ptr<Reader>& reader)
{
    const auto entry = readers_.find(port_name);
    if (entry != readers_.end() && entry->second == reader) {
        readers_.erase(entry);
    }
    emit reader_ended(QString::fromStdString(port_name), reader->connected);
}

void DeviceLink::queue_command(std::string hex_text, CommandKind kind)
{
    context_.pending.queue_command(std::move(hex_text), kind);
}

bool DeviceLink::holds(const std::string& port_name) const
{
    return readers_.contains(port_name);
}

std::vector<std::string> DeviceLink::held_ports() const
{
    std::vector<std::string> names;
    for (const auto& [name, reader] : readers_) {
        names.push_back(name);
    }
    return names;
}

bool DeviceLink::connected_to(const std::string& port_name) const
{
    const auto entry = readers_.find(port_name);
    return entry != readers_.end() && entry->second->connected;
}

bool DeviceLink::connected_to_any() const
{
    return std::ranges::any_of(readers_, [](const auto& entry) { return entry.second->connected.load(); });
}

void DeviceLink::fail_waiting_command()
{
    if (const std::optional<CommandKind> kind = context_.pending.drop_waiting()) {
        context_.events.command_failed(*kind);
    }
}

bool DeviceLink::stop_all(std::chrono::milliseconds wait)
{
    std::vector<QPointer<QThread>> threads;
    for (const auto& [name, reader] : readers_) {
        reader->stop = true;
        threads.push_back(reader->thread);
    }
    const QDeadlineTimer deadline(wait);
    for (const QPointer<QThread>& thread : threads) {
        while (thread && !thread->isFinished() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            thread->wait(10);
        }
        if (thread && !thread->isFinished()) {
            return false;
        }
    }
    return true;
}
