#pragma once

// The scanner's link as a console reports it to the site: a port open,
// a port chosen but not open, or no port chosen yet.
enum class ScannerLink { connected, disconnected, none };

// As console_status.link holds it.
inline const char* scanner_link_word(ScannerLink link)
{
    switch (link) {
    case ScannerLink::connected:
        return "connected";
    case ScannerLink::disconnected:
        return "disconnected";
    case ScannerLink::none:
        break;
    }
    return "none";
}
