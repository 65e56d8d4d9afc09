#pragma once

#include <optional>
#include <string>
#include <string_view>

// An open serial connection as the reader sees it. The real port and test
// doubles both implement it.
class SerialLine {
public:
    virtual ~SerialLine() = default;

    // False when the bytes could not be written.
    virtual bool write(std::string_view bytes) = 0;
    // Blocks until a line feed arrives; the line includes it. Empty on a
    // failure, after which the line is closed.
    virtual std::optional<std::string> read_line() = 0;
    // Drops every byte that has arrived and not been read yet.
    virtual void discard_input() = 0;
};
