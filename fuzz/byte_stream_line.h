#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "link/serial_line.h"

// A serial line that plays back a fixed byte stream: lines up to and
// including each line feed, the rest as a last line, then a failure. The
// stream's first byte makes one in so many writes fail.
class ByteStreamLine : public SerialLine {
public:
    explicit ByteStreamLine(std::string_view stream) : stream_(stream)
    {
        if (!stream_.empty()) {
            failing_write_ = static_cast<unsigned char>(stream_.front()) % 16;
            stream_.remove_prefix(1);
        }
    }

    bool write(std::string_view) override { return ++writes_ != failing_write_; }

    LineRead read_line() override
    {
        if (stream_.empty()) {
            return {LineRead::Status::failed, {}};
        }
        const std::size_t end = stream_.find('\n');
        const std::size_t length = end == std::string_view::npos ? stream_.size() : end + 1;
        std::string line(stream_.substr(0, length));
        stream_.remove_prefix(length);
        return {LineRead::Status::line, std::move(line)};
    }

    // Whatever had arrived: the next line, as if it came in with the burst.
    void discard_input() override { (void)read_line(); }

private:
    std::string_view stream_;
    int writes_ = 0;
    int failing_write_ = 0;  // 0: no write fails
};
