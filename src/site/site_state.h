#pragma once

#include <string>

// What the forwarder tells the console about its site.
struct SiteState {
    enum class Link {
        working,           // the server takes the readings
        unreachable,       // it cannot be reached; they wait locally
        store_unreadable,  // the local store cannot be read; they wait in it
    };
    Link link = Link::working;
    long waiting = 0;  // readings and edits in the outbox, not yet confirmed by the site
    long refused = 0;  // readings the server refused, set aside locally
    std::string refusal;  // the last one's reason: one line, no personal data
    // Whole days this PC's clock is ahead of the server's (behind: below 0),
    // once the heartbeat has found it more than a day off; 0 otherwise.
    long clock_off_days = 0;

    bool operator==(const SiteState&) const = default;
};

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
