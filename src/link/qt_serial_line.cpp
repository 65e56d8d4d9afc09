#include "link/qt_serial_line.h"

#include <algorithm>

#include "link/serial_ports.h"

namespace {

// Up to and including the next line feed among the bytes already received,
// at most max_line_length bytes.
std::string read_piece(QSerialPort& port)
{
    const qint64 limit = std::min<qint64>(port.bytesAvailable(), QtSerialLine::max_line_length);
    std::string piece(static_cast<std::size_t>(limit) + 1, '\0');
    const qint64 length = port.readLine(piece.data(), limit + 1);
    piece.resize(static_cast<std::size_t>(std::max<qint64>(length, 0)));
    return piece;
}

enum class Wait { input, timed_out, failed };

// A hang-up shows as a ReadError while the port stays open and every later
// wait returns at once, so any failure but a time-out ends the line.
Wait wait_for_input(QSerialPort& port)
{
    if (port.waitForReadyRead(QtSerialLine::wait_ms)) {
        return Wait::input;
    }
    if (port.error() == QSerialPort::TimeoutError) {
        port.clearError();
        return Wait::timed_out;
    }
    return Wait::failed;
}

}  // namespace

QtSerialLine::QtSerialLine(const QString& port_name)
{
    port_.setPortName(port_name);
}

bool QtSerialLine::open()
{
    port_.setBaudRate(QSerialPort::Baud115200);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    return port_.open(QIODevice::ReadWrite);
}

bool QtSerialLine::write(std::string_view bytes)
{
    const auto size = static_cast<qint64>(bytes.size());
    if (port_.write(bytes.data(), size) != size) {
        return false;
    }
    while (port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(-1)) {
            return false;
        }
    }
    return true;
}

// One wait at most, so a sender that never completes a line cannot keep the
// reader from seeing a stop request. A line longer than max_line_length is
// handed on as its first max_line_length bytes; the rest of it, up to and
// including its line feed, is dropped as it arrives. Neither the port's buffer nor ours then holds
// much more than max_line_length bytes, however long a sender goes without a
// line feed.
LineRead QtSerialLine::read_line()
{
    for (bool waited = false;;) {
        if (dropping_rest_ && port_.bytesAvailable() > 0) {
            dropping_rest_ = !read_piece(port_).ends_with('\n');
            continue;
        }
        if (!dropping_rest_ && (port_.canReadLine() || port_.bytesAvailable() >= max_line_length)) {
            std::string line = read_piece(port_);
            dropping_rest_ = !line.ends_with('\n');
            return {LineRead::Status::line, std::move(line)};
        }
        if (waited) {
            return {LineRead::Status::nothing_yet, {}};
        }
        if (wait_for_input(port_) == Wait::failed) {
            port_.close();
            return {LineRead::Status::failed, {}};
        }
        waited = true;
    }
}

void QtSerialLine::discard_input()
{
    port_.clear(QSerialPort::Input);
}

std::unique_ptr<SerialLine> open_serial_line(const std::string& port_name)
{
    auto line = std::make_unique<QtSerialLine>(QString::fromStdString(port_name));
    if (!line->open()) {
        return nullptr;
    }
    return line;
}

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
