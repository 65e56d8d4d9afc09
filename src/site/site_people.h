#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "people/people_directory.h"
#include "people/repeating_thread.h"
#include "site/site_server.h"

// The site's people table, which its administrator fills: nothing when the
// site has none. Throws SiteServerError.
std::optional<People> fetch_site_people(PGconn* connection, std::chrono::milliseconds limit,
                                        const StopRequested& stop);

// The site's people directory at a console, on a thread of its own: the
// local copy in the store at once, so that badges work while the server is
// down, then the site's table, at once and every interval. A directory that
// changed replaces the copy and the one in use. Each change of outcome is
// one line on log (how many people, or why not), never a person.
class SitePeople {
public:
    static constexpr std::chrono::minutes refresh_interval{5};

    SitePeople(std::string database, std::filesystem::path store, PeopleDirectory& directory, std::ostream& log,
               std::chrono::milliseconds interval = refresh_interval);

private:
    void refresh(const StopRequested& stop);
    void tell(const std::string& outcome);

    const std::string database_;
    const std::filesystem::path store_;
    PeopleDirectory& directory_;
    std::ostream& log_;
    std::optional<People> in_use_;  // refresh thread only
    bool copy_looked_at_ = false;   // refresh thread only
    std::string told_;              // refresh thread only
    RepeatingThread thread_;        // last: it starts once the rest is in place
};
