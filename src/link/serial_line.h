#pragma once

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
    virtual ~SerialLine() = default;

    // False when the bytes could not be written.
    virtual bool write(std::string_view bytes) = 0;
    // Waits a short while (about 100 ms) for a line feed, so that a reader
    // can be stopped between waits. On a failure the line is closed.
    virtual LineRead read_line() = 0;
    // Drops every byte that has arrived and not been read yet.
    virtual void discard_input() = 0;
};
