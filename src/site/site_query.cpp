/*
 * Fetches one day's readings over a connection made for this call alone, and copies every cell
 * into strings of its own, so the rows stay valid after the result and the connection are released
 * on return.
 */
#include "site/site_query.h"

namespace {

using namespace std::chrono_literals;

constexpr auto connect_limit = 10s;
constexpr auto query_limit = 30s;

std::string cell(const PGresult* result, int row, int column)
{
    // Taking libpq's length avoids a search for the terminator; a NULL cell has length 0 and
    // becomes an empty string.
    return std::string(PQgetvalue(result, row, column),
                       static_cast<std::size_t>(PQgetlength(result, row, column)));
}

}  // namespace

std::vector<SiteRow> site_rows_of_day(const std::string& reader, const std::string& date_text,
                                      const StopRequested& stop)
{
    const SiteConnection server = connect_to_site(reader, connect_limit, stop);
    const SiteResult result = run_on_site(server.get(), day_statement, {date_text}, query_limit, stop);
    std::vector<SiteRow> rows;
    const int count = PQntuples(result.get());
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        const PGresult* r = result.get();
        // The numbers follow the column list of day_statement, the console first and then the
        // record's eight texts, so the two must change together.
        rows.push_back({cell(r, row, 0),
                        {cell(r, row, 1), cell(r, row, 2), cell(r, row, 3), cell(r, row, 4),
                         cell(r, row, 5), cell(r, row, 6), cell(r, row, 7), cell(r, row, 8)}});
    }
    return rows;
}
