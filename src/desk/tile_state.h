#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "desk/class_counts.h"
#include "editions/edition_texts.h"
#include "site/scanner_link.h"

// What one console's tile at the desk shows. ScannerLink (connected,
// disconnected, none) is the consoles' own, from site/scanner_link.h.
// Stopped: the console said it was ending, which is no fault to raise.
enum class Presence { online, stale, offline, stopped };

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
    // Stopped only: when, at the minute, "14:03", with "dd-MM " before when not today.
    std::string stopped_at;
    // The console's clock minus the server's, when more than 2 minutes.
    std::optional<std::chrono::milliseconds> clock_offset;

    bool operator==(const TileState&) const = default;
};

// The tile's accessible description in the edition's words, exactly:
// "online, scanner connected, 0 waiting, last 14:03:07 NORMAL 36.6, today 12: low 0, normal 11, slight 1, high 0"
// and "last none" before the day's first reading; "stopped at 14:03" in
// place of the presence after a clean stop; ", clock 1 day behind" (or "5
// minutes ahead") at the end when the console's clock is off.
std::string tile_sentence(const TileState& tile, const EditionTexts& texts);
// Just the clock's part, empty when there is none.
std::string tile_clock(const TileState& tile, const EditionTexts& texts);
