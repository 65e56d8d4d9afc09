/*
 * Asks the site's server, over a connection opened for this one question, whether a desk's name
 * belongs to a console, and words the refusal.
 */
#include "desk/desk_name.h"

#include "site/site_config.h"
#include "site/site_server.h"

namespace {

using namespace std::chrono_literals;

constexpr auto answer_limit = 10s;

}  // namespace

bool desk_name_taken(const std::string& desk_connection, const std::string& name)
{
    // Never asks to stop; answer_limit is given to the connecting and to the query separately.
    const auto go_on = [] { return false; };
    const SiteConnection site = connect_to_site(desk_connection, answer_limit, go_on);
    const SiteResult found =
        run_on_site(site.get(), "SELECT 1 FROM console_logins WHERE console = $1", {name}, answer_limit, go_on);
    return PQntuples(found.get()) > 0;
}

std::string desk_name_taken_line(const std::string& name)
{
    return "Kelvaro: desk: \"" + name + "\" is a console's name in console_logins, under which the site refuses "
           "the desk's audit rows: set [desk] name= in " + site_config_file_name + " to a name of the desk's own";
}
