#pragma once

#include <cstdint>
#include <string>

#include "link/device_state.h"

// What the reader learnt from the scanner, reported in the order it learnt
// it. Called on the reader thread; an implementation carries each event out
// on the GUI thread and returns once it is done, so the reader goes on only
// after the display has caught up.
class LinkEvents {
public:
    virtual ~LinkEvents() = default;

    // The port opened and the reader is about to ask for the configuration.
    virtual void port_connected() = 0;
    // A queued command went out: earlier replies no longer apply to it.
    virtual void command_sent() = 0;
    // A dialog's command could not be sent: the scanner went away before it
    // went out and did not come back in time. Also called on the main thread.
    virtual void command_failed(CommandKind kind) = 0;
    // The check states changed together (a command went out, or a read reply).
    virtual void check_states_changed() = 0;

    virtual void wifi_state(bool connected) = 0;
    // One line for the scan list, as raw line bytes (Latin-1).
    virtual void scan_line(const std::string& text) = 0;
    // The scanner found no network to list.
    virtual void scan_failed() = 0;
    // The last entry of a scan list arrived.
    virtual void scan_complete() = 0;

    // A write frame was answered: accepted (result 0) or refused (result 1).
    virtual void write_acknowledged(bool accepted) = 0;
    // A nine-byte frame arrived, whatever its command.
    virtual void configuration_answered() = 0;
    // A read reply carried the alarm temperature, in tenths of a degree.
    virtual void alarm_read(std::uint16_t tenths) = 0;

    virtual void url_accepted() = 0;
    virtual void posted() = 0;
    // A measurement burst is complete: the last post acknowledgement is stale.
    virtual void burst_completed() = 0;
};
