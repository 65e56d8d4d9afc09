#include "site/site_query.h"

#include "site/site_server.h"

namespace {

using namespace std::chrono_literals;

constexpr auto connect_limit = 10s;
constexpr auto query_limit = 30s;

std::string cell(const PGresult* result, int row, int column)
{
    return std::string(PQgetvalue(result, row, column),
                       static_cast<std::size_t>(PQgetlength(result, row, column)));
}

}  // namespace

std::vector<SiteRow> site_rows_of_day(const SiteConfig& site, const std::string& date_text)
{
    const StopRequested never = [] { return false; };
    const SiteConnection server = connect_to_site(site.database, connect_limit, never);
    const SiteResult result = run_on_site(server.get(), day_statement, {date_text}, query_limit, never);
    std::vector<SiteRow> rows;
    const int count = PQntuples(result.get());
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        const PGresult* r = result.get();
        rows.push_back({cell(r, row, 0),
                        {cell(r, row, 1), cell(r, row, 2), cell(r, row, 3), cell(r, row, 4),
                         cell(r, row, 5), cell(r, row, 6), cell(r, row, 7), cell(r, row, 8)}});
    }
    return rows;
}
