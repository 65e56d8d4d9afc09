#pragma once

// What the forwarder tells the console about its site.
struct SiteState {
    enum class Link {
        working,      // the server takes the readings
        unreachable,  // it cannot be reached, or refuses them; they wait locally
    };
    Link link = Link::working;
    long waiting = 0;  // readings and edits in the outbox, not yet confirmed by the site

    bool operator==(const SiteState&) const = default;
};

// Called on the forwarder's thread whenever the link or the number waiting
// changes; it must return quickly and never touch a widget itself.
class SiteStateListener {
public:
    virtual ~SiteStateListener() = default;
    virtual void site_state_changed(const SiteState& state) = 0;
};
