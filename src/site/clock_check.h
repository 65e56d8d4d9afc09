#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "site/site_server.h"

// This PC's clock against the site server's, measured on the forwarder's
// connection with a statement any login may run: a site that refuses the
// console's status row still has its clock checked. Once per connection
// and every minute after, so that a clock set right shows so soon.
class ClockCheck {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::chrono::seconds period{60};

    explicit ClockCheck(WallClock clock = [] { return std::chrono::system_clock::now(); });

    // Forwarder thread. A new connection is measured at once.
    void reconnected() { due_at_.reset(); }
    // Measures when due. Throws SiteServerError when the link fails.
    void measure_if_due(PGconn* connection, const StopRequested& stop);
    // This PC's clock minus the server's, to the second, once measured.
    std::optional<std::chrono::seconds> offset() const { return offset_; }

private:
    const WallClock clock_;
    std::optional<std::chrono::steady_clock::time_point> due_at_;
    std::optional<std::chrono::seconds> offset_;
};
