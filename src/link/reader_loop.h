#pragma once

#include <atomic>

#include "link/device_state.h"
#include "link/link_events.h"
#include "link/serial_line.h"
#include "readings/classifier.h"

// Program-wide things a reader works with, shared by every connection.
struct LinkContext {
    ClassifierContext readings;
    LinkEvents& events;
    CheckStates& checks;
    PendingCommand& pending;
    std::atomic<bool>& scan_list_arriving;  // a scan list is being collected
};

// One connection whose port has just opened: announces it, asks for the
// configuration and loops over the scanner's lines until the line fails or
// stop is raised. A stop shows nothing and leaves the line to its owner.
void run_connection(SerialLine& line, LinkContext& context, const std::atomic<bool>& stop);
