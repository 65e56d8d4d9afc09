#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include "link/reader_loop.h"

// Starts readers: each start opens the named port on a thread of its own and
// runs one connection there until the port fails or the reader is stopped.
// Lives on the main thread, which alone calls it.
class DeviceLink : public QObject {
    Q_OBJECT
public:
    explicit DeviceLink(LinkContext context);
    // Stops every reader and waits a little for them.
    ~DeviceLink() override;

    // Returns at once. A reader of this link already on the port is not
    // doubled: nothing starts, the answer is false, and the command sent last
    // goes out again at that reader's next pass. A new reader sends its read
    // request, then only a dialog's command that never went out.
    bool start(const std::string& port_name);
    // The reader writes it at its next pass.
    void queue_command(std::string hex_text, CommandKind kind);
    // A reader of this link is opening or reading the port.
    bool holds(const std::string& port_name) const;
    // The ports readers of this link are opening or reading, by the names they were started with.
    std::vector<std::string> held_ports() const;
    // A reader of this link has the port open.
    bool connected_to(const std::string& port_name) const;
    bool connected_to_any() const;
    // A dialog's command still waiting is given up, and its dialog told.
    void fail_waiting_command();
    // Asks every reader to stop; true once all have ended within the wait.
    // Serves the event loop meanwhile, as readers wait for their display changes.
    bool stop_all(std::chrono::milliseconds wait);

signals:
    // A reader ended; connected tells whether its port had opened, so false
    // means the open failed and true a serial failure or a stop.
    void reader_ended(const QString& port_name, bool connected);

private:
    struct Reader;
    void forget(const std::string& port_name, const std::shared_ptr<Reader>& reader);

    LinkContext context_;
    std::map<std::string, std::shared_ptr<Reader>> readers_;
};
