#pragma once

#include <chrono>
#include <optional>
#include <string>

// What the forwarder tells the console about its site.
struct SiteState {
    enum class Link {
        working,           // the server takes the readings
        unreachable,       // it cannot be reached; they wait locally
        store_unreadable,  // the local store cannot be read; they wait in it
        failing,           // something unforeseen failed; they wait, and it is tried again
    };
    Link link = Link::working;
    long waiting = 0;  // readings and edits in the outbox, not yet confirmed by the site
    long refused = 0;  // readings the server refused, set aside locally
    std::string refusal;  // the last one's reason: one line, no personal data
    // This PC's clock minus the server's, once measured.
    std::optional<std::chrono::seconds> clock_offset;

    bool operator==(const SiteState&) const = default;
};

// A clock further off the server's than this is shown as wrong.
inline constexpr std::chrono::minutes clock_tolerance{2};
// The clock's offset when it is further off than clock_tolerance; nothing otherwise.
std::optional<std::chrono::seconds> clock_off(const SiteState& state);

// The state in a few words for the console's S indicator: "server
// unreachable", "local store unreadable", "1 reading refused: permission
// denied", else the number of readings waiting.
std::string site_state_text(const SiteState& state);

// Called on the forwarder's thread whenever the state changes; it must
// return quickly and never touch a widget itself.
class SiteStateListener {
public:
    virtual ~SiteStateListener() = default;
    virtual void site_state_changed(const SiteState& state) = 0;
};
