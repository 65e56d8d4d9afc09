#pragma once

#include <memory>

#include "site/forwarder.h"
#include "site/site_config.h"

// The console's site: where it forwards to, and the forwarder doing it.
struct Site {
    SiteConfig config;
    std::unique_ptr<Forwarder> forwarder;
};

// At start-up, once the readings database is in place, in the working
// folder. Without a [site] section in kelvaro.ini: no forwarder, and no
// outbox left in the database (outbox_removal). Otherwise the outbox is set up in the readings database and the
// forwarder started, telling listener (may be null) of its state. A site
// that cannot be used costs one line on standard error and nothing else:
// the console records as ever, and once the outbox is in place the readings
// wait there for a corrected kelvaro.ini. keep_days: the console's own
// retention, when it has one.
std::unique_ptr<Site> start_site(SiteStateListener* listener, std::optional<int> keep_days);
