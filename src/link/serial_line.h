#pragma once

#include <memory>
#include <string>
#include <string_view>

// What one wait for a line gave.
struct LineRead {
    enum class Status { line, nothing_yet, failed };
    Status status;
    std::string line;  // with its line feed, when status is line
};

// An open serial connection as the reader sees it. The real port and test
// doubles both implement it.
class SerialLine {
public:
    // Longest line kept; a scanner that never sends a line feed must not make
    // memory grow without bound.
    static constexpr long long max_line_length = 64 * 1024;
    // Longest wait for input in one read_line.
    static constexpr int wait_ms = 100;

    virtual ~SerialLine() = default;

    // False when the bytes could not be written.
    virtual bool write(std::string_view bytes) = 0;
    // Waits a short while (about 100 ms) for a line feed, so that a reader
    // can be stopped between waits. On a failure the line is closed.
    virtual LineRead read_line() = 0;
    // Drops every byte that has arrived and not been read yet.
    virtual void discard_input() = 0;
};

// The platform's serial port: Qt Serial Port on Linux, Win32 on Windows. The
// line is opened at 115200 baud, 8N1, no flow control, on the calling thread,
// which must be the one that reads it. Null when the port does not open.
std::unique_ptr<SerialLine> open_serial_line(const std::string& port_name);
