#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "desk/class_counts.h"
#include "editions/edition_texts.h"
#include "site/scanner_link.h"

// What one console's tile at the desk shows. ScannerLink (connected,
// disconnected, none) is the consoles' own, from site/scanner_link.h.
enum class Presence { online, stale, offline };

// The newest reading of the day, without the person.
struct LastReading {
    std::string time;         // "14:03:07"
    std::string class_word;   // "LOW", "NORMAL", "SLIGHT" or "HIGH"
    std::string temperature;  // "36.6"
    std::string color;        // "#58ff42"

    bool operator==(const LastReading&) const = default;
};

struct TileState {
    std::string console;
    Presence presence = Presence::offline;
    // How long in this presence, on the server's clock; none for a console
    // never heard from.
    std::optional<std::chrono::seconds> since;
    ScannerLink link = ScannerLink::none;
    int waiting = 0;
    std::optional<LastReading> last;
    DayCounts today;
    bool high_open = false;  // an unacknowledged HIGH: the tile is red

    bool operator==(const TileState&) const = default;
};

// The tile's accessible description in the edition's words, exactly:
// "online, scanner connected, 0 waiting, last 14:03:07 NORMAL 36.6, today 12: low 0, normal 11, slight 1, high 0"
// and "last none" before the day's first reading.
std::string tile_sentence(const TileState& tile, const EditionTexts& texts);
