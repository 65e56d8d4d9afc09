#pragma once

#include <string>

#include "link/reader_loop.h"

// Starts readers: each start opens the named port on a thread of its own and
// runs one connection there until the port fails.
class DeviceLink {
public:
    explicit DeviceLink(LinkContext context);

    // Main thread. Returns at once; an earlier reader is neither stopped nor reused.
    void start(const std::string& port_name);
    // Main thread. The reader writes it at its next pass.
    void queue_command(std::string hex_text);

private:
    LinkContext context_;
};
