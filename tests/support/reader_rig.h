#pragma once

// A reader on a fake scanner with a real store, and doubles that record what
// it shows, shared by the reader tests.
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QStringList>
#include <QTest>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_scanner.h"
#include "link/device_link.h"
#include "link/link_events.h"
#include "link/protocol.h"
#include "link/program_state.h"
#include "readings/dashboard.h"
#include "readings/store.h"
#include "working_folder.h"

constexpr int timeout_ms = 5000;
constexpr std::chrono::milliseconds timeout{timeout_ms};

// Calls from the reader thread, in the order they were made. Kept as plain
// UTF-8 strings so that no implicitly shared Qt data crosses threads.
class Log {
public:
    void add(const QString& entry)
    {
        const std::lock_guard lock(mutex_);
        entries_.push_back(entry.toStdString());
    }
    QStringList entries() const
    {
        const std::lock_guard lock(mutex_);
        QStringList copy;
        for (const std::string& entry : entries_) {
            copy << QString::fromStdString(entry);
        }
        return copy;
    }
    bool contains(const QString& entry) const { return entries().contains(entry); }
    void clear()
    {
        const std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

inline QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

class RecordingDashboard : public Dashboard {
public:
    explicit RecordingDashboard(Log& log) : log_(log) {}

    // While hold_totals is set, show_totals stops until resume is released.
    std::atomic<bool> hold_totals{false};
    QSemaphore held;
    QSemaphore resume;

    void show_latest(const std::string& shown, const std::string& colour) override
    {
        log_.add("latest:" + text(shown) + " " + text(colour));
    }
    void show_class_count(ReadingStatus status, int count) override
    {
        log_.add(QString("count:%1 %2").arg(static_cast<int>(status)).arg(count));
    }
    void show_totals(int total) override
    {
        log_.add(QString("totals:%1").arg(total));
        if (hold_totals.exchange(false)) {
            held.release();
            resume.acquire();
        }
    }
    void add_live_row(const VisibleCells& values, ReadingStatus) override
    {
        QStringList row;
        for (const std::string& value : values) {
            row << text(value);
        }
        log_.add("row:" + row.join('|'));
    }
    void set_com_indicator(const std::string& colour) override { log_.add("com:" + text(colour)); }
    void set_wifi_indicator(const std::string& colour) override { log_.add("wifi:" + text(colour)); }
    void show_mac(const std::string& mac) override { log_.add("mac:" + text(mac)); }
    void show_unit_caption(const std::string& unit) override { log_.add("caption:" + text(unit)); }

private:
    Log& log_;
};

class RecordingEvents : public LinkEvents {
public:
    explicit RecordingEvents(Log& log) : log_(log) {}

    void port_connected() override { log_.add("connected"); }
    void command_sent() override { log_.add("sent"); }
    void command_failed(CommandKind kind) override { log_.add(QString("failed:%1").arg(static_cast<int>(kind))); }
    void check_states_changed() override { log_.add("checks"); }
    void wifi_state(bool connected) override { log_.add(connected ? "wifi state:connected" : "wifi state:disconnected"); }
    void scan_line(const std::string& line) override
    {
        log_.add("scan:" + QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    }
    void scan_failed() override { log_.add("scan failed"); }
    void scan_complete() override { log_.add("scan complete"); }
    void write_acknowledged(bool accepted) override { log_.add(accepted ? "write ack:accepted" : "write ack:refused"); }
    void configuration_answered() override { log_.add("configuration answered"); }
    void alarm_read(std::uint16_t tenths) override { log_.add("alarm:" + text(alarm_text(tenths))); }
    void url_accepted() override { log_.add("url accepted"); }
    void posted() override { log_.add("posted"); }
    void burst_completed() override { log_.add("burst complete"); }

private:
    Log& log_;
};

// A reader can only be seen to end by its thread going away.
inline int live_threads()
{
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Everything one reader works with, around a fake scanner and a real store.
struct Connection {
    WorkingFolder folder;
    FakeScanner fake;
    Log log;
    ProgramState state{english_texts()};
    RecordingDashboard dashboard{log};
    RecordingEvents events{log};
    DeviceLink link{link_context(state, dashboard, events)};
    // The threads the connection keeps without a reader (the state's own),
    // counted once the rest is built, before its first reader starts.
    const int threads_without_reader = live_threads();
    bool readers_gone() const { return live_threads() <= threads_without_reader; }
};

// Starts a reader on a fresh connection and waits until its connection steps
// and first send are done; the log and what the scanner received start empty.
inline bool start_reader(std::unique_ptr<Connection>& c)
{
    c = std::make_unique<Connection>();
    database_creation();
    c->link.start(c->fake.path());
    const bool ready = c->fake.wait_for(READ_REQUEST, timeout) &&
                       QTest::qWaitFor([&] { return c->log.contains("sent"); }, timeout_ms);
    c->log.clear();
    c->fake.clear_received();
    return ready;
}

// Every reader must be gone before the state it works on is destroyed: true
// once its thread has ended.
inline bool end_reader(std::unique_ptr<Connection>& c)
{
    if (!c) {
        return true;
    }
    c->fake.hang_up();
    const bool gone = QTest::qWaitFor([&] { return c->readers_gone(); }, timeout_ms);
    c.reset();
    return gone;
}

inline std::string bytes(const QByteArray& array) { return array.toStdString(); }

// A frame from the scanner: the bytes, their checksum and a line feed.
inline QByteArray frame_line(const QByteArray& hex)
{
    QByteArray frame = QByteArray::fromHex(hex);
    unsigned sum = 0;
    for (char c : frame) {
        sum += static_cast<unsigned char>(c);
    }
    return frame + char(sum & 0xFF) + '\n';
}

const QByteArray sentinel = "MAC-sentinel-line- x\n";
const QString sentinel_effect = "mac:-sentinel-line-";

const QByteArray burst = "T body 1 36.4 C\nT body 2 36.5 C weak\ncfg.mode 1\n";

// The reader drops what waits on the port after a burst: a MAC line of its
// own, sent until the MAC display (its text given by shown) has it, tells
// that what is sent next will be read.
inline bool past_last_burst(FakeScanner& fake, const std::function<QString()>& shown)
{
    static int sentinels = 0;
    const QString mac = QString("-settled-%1-").arg(++sentinels);
    const std::string line = "MAC" + mac.toStdString() + " x\n";
    return QTest::qWaitFor([&] {
        fake.send(line);
        return QTest::qWaitFor([&] { return shown() == mac; }, 100);
    }, timeout_ms);
}

inline QStringList without_yellow(QStringList entries)
{
    entries.removeAll("com:yellow");
    return entries;
}

// Peak resident memory of this process, in KiB.
inline long peak_memory_kib()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    return -1;
}
