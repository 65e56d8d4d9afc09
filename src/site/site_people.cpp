/*
 * Keeps a console's people directory in step with the site's people table. The first refresh puts
 * the local copy into use; every refresh then connects, fetches the table and, if it differs from
 * in_use_, saves it, replaces the directory's content and remembers it, in that order. Server and
 * store errors end as an outcome for tell, and the next interval tries again.
 */
#include "site/site_people.h"

#include "people/people_copy.h"
#include "readings/store.h"

namespace {

using namespace std::chrono_literals;

constexpr auto connect_limit = 10s;
constexpr auto statement_limit = 30s;

constexpr const char* table_statement = "SELECT to_regclass('people') IS NOT NULL";
constexpr const char* people_statement = "SELECT badge, employee_id, name, coalesce(contact, '') FROM people";

}  // namespace

std::optional<People> fetch_site_people(PGconn* connection, std::chrono::milliseconds limit,
                                        const StopRequested& stop)
{
    const SiteResult table = run_on_site(connection, table_statement, {}, limit, stop);
    // to_regclass gives NULL for a missing table instead of an error, and libpq's text form of
    // true is "t"; this keeps a site without the table apart from a failed query.
    if (std::string(PQgetvalue(table.get(), 0, 0)) != "t") {
        return std::nullopt;
    }
    const SiteResult rows = run_on_site(connection, people_statement, {}, limit, stop);
    People people;
    const int count = PQntuples(rows.get());
    people.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        people.emplace(PQgetvalue(rows.get(), row, 0),
                       PersonIdentity{PQgetvalue(rows.get(), row, 1), PQgetvalue(rows.get(), row, 2),
                                      PQgetvalue(rows.get(), row, 3)});
    }
    return people;
}

// directory and log are held by reference and used on the refresh thread, so both must outlive
// this object.
SitePeople::SitePeople(std::string database, std::filesystem::path store, PeopleDirectory& directory,
                       std::ostream& log, std::chrono::milliseconds interval)
    : database_(std::move(database)),
      store_(std::move(store)),
      directory_(directory),
      log_(log),
      thread_("site", interval, [this](const StopRequested& stop) { refresh(stop); }, log)
{
}

void SitePeople::refresh(const StopRequested& stop)
{
    if (!copy_looked_at_) {
        // Set before the load, so that an unreadable copy is tried and reported once, not at every
        // interval.
        copy_looked_at_ = true;
        try {
            in_use_ = load_people_copy(store_);
            if (in_use_) {
                directory_.replace(*in_use_);
            }
        } catch (const StoreError& error) {
            tell(std::string("people copy unreadable: ") + error.what());
        }
    }
    try {
        const SiteConnection server = connect_to_site(database_, connect_limit, stop);
        std::optional<People> people = fetch_site_people(server.get(), statement_limit, stop);
        if (!people) {
            tell("the site has no people table");
            return;
        }
        // An empty in_use_ differs from any fetched directory, so without a local copy even a
        // table with no rows is saved and put to use.
        if (people != in_use_) {
            // Saving comes first: if it throws, in_use_ keeps its old value, and the next refresh
            // sees the difference again and retries.
            save_people_copy(store_, *people);
            directory_.replace(*people);
            in_use_ = std::move(people);
        }
        tell("people directory: " + std::to_string(in_use_->size()) + " people");
    } catch (const SiteServerError& error) {
        // Once a stop is requested, a server error is taken as part of stopping and not reported.
        if (!stop()) {
            tell(std::string("people directory not refreshed: ") + error.what());
        }
    } catch (const StoreError& error) {
        tell(std::string("people copy not saved: ") + error.what());
    }
}

void SitePeople::tell(const std::string& outcome)
{
    // An outcome that repeats is logged once: 120 people at ten refreshes is one line, and 121
    // after that is another.
    if (outcome != told_) {
        told_ = outcome;
        log_ << "Kelvaro: site: " + outcome + "\n" << std::flush;
    }
}
