/*
 * Moves one batch of cases per call from the local outbox to the site's PostgreSQL table. forward
 * has table_ready settle whether the table is there, reads a batch, sends it and confirms it last,
 * so a link failure thrown on the way leaves the entries to be read again. send tries the whole
 * batch in one transaction and falls back to single cases. Refusals of cases come back as return
 * values, other failures as exceptions. table_ and retry_at_ carry what is known of the table from
 * one call to the next.
 */
#include "site/case_forwarding.h"

#include <iostream>
#include <string_view>
#include <unordered_set>

#include "site/site_cases_sql.h"

namespace {

// 1,000 cases of 13 values stay below the protocol's 65,535 parameters.
constexpr int batch_rows = 1000;
constexpr auto table_retry = std::chrono::minutes(5);

constexpr const char* not_this_consoles_case = "not this console's case at the site";

}  // namespace

CaseForwarding::CaseForwarding(std::string console, std::chrono::milliseconds statement_limit)
    : console_(std::move(console)), limit_(statement_limit)
{
}

bool CaseForwarding::forward(PGconn* server, CaseOutbox& outbox, const StopRequested& stop)
{
    if (!table_ready(server, stop)) {
        return false;
    }
    // The limit counts outbox entries, and a case with several entries becomes one row, so an
    // insertion carries at most 1,000 x 13 = 13,000 parameters.
    const CaseOutbox::Batch batch = outbox.next_batch(batch_rows);
    if (batch.last_seq == 0) {
        return false;
    }
    // Rows can be empty with last_seq above 0, when the batch's cases have all gone from the
    // store. Nothing is sent then, but the confirmation below must still run, or the same entries
    // would come back on the next call.
    if (!batch.rows.empty()) {
        const std::vector<Refused> refused = send(server, batch.rows, stop);
        // Before confirm: stopped between the two, the program finds the entries still in the
        // outbox. The other way round, a refused case could be in neither table.
        for (const Refused& case_refused : refused) {
            outbox.set_aside(case_refused.case_id, case_refused.reason);
        }
        if (!refused.empty()) {
            const std::string count = refused.size() == 1 ? "1 case" : std::to_string(refused.size()) + " cases";
            std::cerr << "Kelvaro: site: " + count + " set aside until the next start: " + refused.back().reason + "\n"
                      << std::flush;
        }
    }
    outbox.confirm(batch.last_seq);
    return true;
}

// Consoles starting at once take turns, as for the readings table.
bool CaseForwarding::table_ready(PGconn* server, const StopRequested& stop)
{
    // Falls through to a new check in this same call.
    if (table_ == Table::refused && std::chrono::steady_clock::now() >= retry_at_) {
        table_ = Table::unchecked;
    }
    if (table_ != Table::unchecked) {
        return table_ == Table::ready;
    }
    try {
        run_on_site(server, "BEGIN", {}, limit_, stop);
        // The lock lasts until COMMIT or ROLLBACK, so a second console waits here and then finds
        // the table made.
        run_on_site(server, "SELECT pg_advisory_xact_lock(hashtext('kelvaro site schema'))", {}, limit_, stop);
        const SiteResult absent = run_on_site(server, "SELECT to_regclass('cases') IS NULL", {}, limit_, stop);
        if (std::string_view(PQgetvalue(absent.get(), 0, 0)) == "t") {
            run_on_site(server, site_cases_sql, {}, limit_, stop);
        }
        run_on_site(server, "COMMIT", {}, limit_, stop);
        table_ = Table::ready;
    } catch (const SiteServerError& error) {
        if (!error.refused()) {
            throw;
        }
        // PostgreSQL rejects further statements in a failed transaction until it is rolled back,
        // and this connection goes on being used.
        run_on_site(server, "ROLLBACK", {}, limit_, stop);
        table_ = Table::refused;
        retry_at_ = std::chrono::steady_clock::now() + table_retry;
        std::cerr << std::string("Kelvaro: site: cases wait, the site has no cases table "
                                 "(its administrator runs site_role.sql): ")
                         + error.what() + "\n"
                  << std::flush;
    }
    return table_ == Table::ready;
}

// The batch together, or, should the site refuse it, case by case, so that
// one refused case holds up none of the others.
std::vector<CaseForwarding::Refused> CaseForwarding::send(PGconn* server, const std::vector<CaseRow>& rows,
                                                          const StopRequested& stop)
{
    try {
        return send_together(server, rows, stop);
    } catch (const SiteServerError& error) {
        if (!error.refused()) {
            throw;
        }
        run_on_site(server, "ROLLBACK", {}, limit_, stop);
        // A single case refused ends the recursion; its error text becomes the reason.
        if (rows.size() == 1) {
            return {{rows[0].case_id, error.what()}};
        }
    }
    std::vector<Refused> refused;
    // Three cases refused together become three transactions of one case each. Should the link
    // fail after the first, all three go again later: the insertion skips the one already there
    // and the update writes its state anew.
    for (const CaseRow& row : rows) {
        const std::vector<Refused> alone = send(server, {row}, stop);
        refused.insert(refused.end(), alone.begin(), alone.end());
    }
    return refused;
}

// One server transaction; interrupted, it is rolled back with the
// connection and the whole batch goes again. Returns the cases whose update
// changed no row: the site holds them, if at all, under another console.
std::vector<CaseForwarding::Refused> CaseForwarding::send_together(PGconn* server,
                                                                   const std::vector<CaseRow>& rows,
                                                                   const StopRequested& stop)
{
    run_on_site(server, "BEGIN", {}, limit_, stop);
    const SiteResult inserted =
        run_on_site(server, case_insert_statement(rows.size()), case_values(console_, rows), limit_, stop);
    // RETURNING names just the inserted rows. Of A, B and C with B already at the site, A and C
    // come back and B goes on to the update.
    std::unordered_set<std::string> new_ids;
    for (int row = 0; row < PQntuples(inserted.get()); ++row) {
        new_ids.insert(PQgetvalue(inserted.get(), row, 0));
    }
    std::vector<Refused> refused;
    for (const CaseRow& row : rows) {
        if (new_ids.contains(row.case_id)) {
            continue;
        }
        const SiteResult updated =
            run_on_site(server, case_update_statement, case_update_values(console_, row), limit_, stop);
        // The count comes as text. PostgreSQL counts a matched row even when its values stay the
        // same, so a case sent twice is not taken for another console's.
        if (std::string_view(PQcmdTuples(updated.get())) == "0") {
            refused.push_back({row.case_id, not_this_consoles_case});
        }
    }
    run_on_site(server, "COMMIT", {}, limit_, stop);
    return refused;
}
