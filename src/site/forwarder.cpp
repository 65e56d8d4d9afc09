#include "site/forwarder.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <string_view>
#include <unordered_set>

#include "readings/store_retention.h"
#include "site/audit_outbox.h"
#include "site/case_outbox.h"
#include "site/outbox.h"
#include "site/site_audit_sql.h"
#include "site/site_schema.h"

namespace {

using namespace std::chrono_literals;

// Well inside the second a reading may take to reach the site.
constexpr auto idle_poll = 100ms;
constexpr auto first_retry = 250ms;
constexpr auto last_retry = 5s;
constexpr auto connect_limit = 10s;
// A stopping console waits no longer than this for a new connection.
constexpr auto stop_connect_limit = 2s;
// A server that has not answered a batch by then is taken as gone.
constexpr auto statement_limit = 30s;
// 1,000 rows of 11 values stay below the protocol's 65,535 parameters.
constexpr int batch_rows = 1000;
// How long audit rows the site refused wait before the next try.
constexpr auto audit_retry = std::chrono::minutes(5);

constexpr const char* not_this_consoles_reading = "not this console's reading at the site";

std::string where(PGconn* server)
{
    return std::string(PQhost(server)) + ":" + PQport(server) + ", database " + PQdb(server);
}

}  // namespace

Forwarder::Forwarder(SiteConfig site, std::filesystem::path database, std::optional<int> keep_days,
                     SiteStateListener* listener)
    : site_(std::move(site)),
      database_(std::move(database)),
      keep_days_(keep_days),
      listener_(listener),
      heartbeat_(site_.console, site_.heartbeat_period),
      cases_(site_.console, statement_limit),
      thread_([this] { run(); })
{
}

Forwarder::~Forwarder() = default;

bool Forwarder::stop_requested() const
{
    return thread_.stop_requested();
}

void Forwarder::run()
{
    std::optional<Outbox> outbox;
    std::optional<CaseOutbox> cases;
    std::optional<AuditOutbox> audit;
    std::chrono::milliseconds retry = first_retry;
    while (!stop_requested()) {
        std::string reason;
        SiteState::Link link = SiteState::Link::unreachable;
        try {
            if (!outbox || !cases || !audit) {
                outbox.emplace(database_);
                cases.emplace(database_);
                audit.emplace(database_);
            }
            forward_until_failure(*outbox, *cases, *audit);
            retry = first_retry;
            continue;
        } catch (const SiteServerError& error) {
            reason = error.what();
            server_.reset();
        } catch (const StoreError& error) {
            // The local file held or unreadable: the next try opens it afresh.
            reason = error.what();
            link = SiteState::Link::store_unreadable;
            outbox.reset();
            cases.reset();
            audit.reset();
        } catch (const std::exception& error) {
            reason = error.what();
            link = SiteState::Link::failing;
        } catch (...) {
            reason = "unknown failure";
            link = SiteState::Link::failing;
        }
        if (link == SiteState::Link::failing) {
            // Nothing unforeseen may end the console: everything starts
            // afresh after the pause, the connection too, which it may have
            // left inside a transaction.
            server_.reset();
            outbox.reset();
            audit.reset();
        }
        if (stop_requested()) {
            break;
        }
        SiteState state = reported_.value_or(SiteState{});
        state.link = link;
        try {
            if (outbox) {
                state.waiting = outbox->waiting();
            }
        } catch (const StoreError&) {
        }
        report(state, reason);
        thread_.wait_for(retry);
        retry = std::min<std::chrono::milliseconds>(retry * 2, last_retry);
    }
    try {
        send_stop();
    } catch (...) {
        // The run ends: the row then ages into offline.
    }
}

// On the connection when it is there, else on a new one: a stop that cut
// a statement short has dropped it. Only to a site that has this run's
// status row.
void Forwarder::send_stop()
{
    if (!heartbeat_.written()) {
        return;
    }
    if (!server_) {
        try {
            server_ = connect_to_site(site_.database, stop_connect_limit, [] { return false; });
        } catch (const SiteServerError&) {
            return;
        }
    }
    heartbeat_.stopped(server_.get());
}

// Returns when stopped; throws what interrupted the forwarding.
void Forwarder::forward_until_failure(Outbox& outbox, CaseOutbox& cases, AuditOutbox& audit)
{
    const StopRequested stop = [this] { return stop_requested(); };
    if (!server_) {
        months_made_.clear();
        audit_site_ = AuditSite::unchecked;
        cases_.reconnected();
        server_ = connect_to_site(site_.database, connect_limit, stop);
        ensure_site_schema(server_.get(), statement_limit, stop);
        heartbeat_.reconnected();
        clock_.reconnected();
    }
    for (;;) {
        heartbeat_.beat_if_due(server_.get(), [&outbox] { return outbox.waiting(); }, stop);
        clock_.measure_if_due(server_.get(), stop);
        const Outbox::Batch batch = outbox.next_batch(batch_rows);
        if (batch.last_seq == 0) {
            if (cases_.forward(server_.get(), cases, stop) || forward_audit(audit)) {
                continue;
            }
            report_forwarding(outbox);
            if (!thread_.wait_for(idle_poll)) {
                return;
            }
            continue;
        }
        const std::vector<ForwardedRow> rows = rows_of_open_months(outbox, batch.rows);
        if (!rows.empty()) {
            for (const Refused& refused : send(rows)) {
                outbox.set_aside(refused.reading_id, refused.reason);
            }
        }
        outbox.confirm(batch.last_seq);
        report_forwarding(outbox);
        if (stop_requested()) {
            return;
        }
    }
}

void Forwarder::report_forwarding(Outbox& outbox)
{
    const Outbox::SetAside set_aside = outbox.set_aside_readings();
    report({SiteState::Link::working, outbox.waiting(), set_aside.count, set_aside.last_reason,
            clock_.offset()});
}

// The batch together, or, should the server refuse it, reading by reading,
// so that one refused reading holds up none of the others.
std::vector<Forwarder::Refused> Forwarder::send(const std::vector<ForwardedRow>& rows)
{
    const StopRequested stop = [this] { return stop_requested(); };
    std::vector<Refused> refused;
    try {
        return send_together(rows);
    } catch (const SiteServerError& error) {
        if (!error.refused()) {
            throw;
        }
        run_on_site(server_.get(), "ROLLBACK", {}, statement_limit, stop);
        if (rows.size() == 1) {
            refused.push_back({rows[0].reading_id, error.what()});
            return refused;
        }
    }
    for (const ForwardedRow& row : rows) {
        const std::vector<Refused> alone = send({row});
        refused.insert(refused.end(), alone.begin(), alone.end());
    }
    return refused;
}

// One server transaction. Interrupted anywhere, it is rolled back when the
// connection is dropped, and the whole batch goes again. Returns the edits
// that changed no row: the site holds them, if at all, under another console.
std::vector<Forwarder::Refused> Forwarder::send_together(const std::vector<ForwardedRow>& rows)
{
    const StopRequested stop = [this] { return stop_requested(); };
    PGconn* server = server_.get();
    run_on_site(server, "BEGIN", {}, statement_limit, stop);
    const SiteResult inserted = run_on_site(server, insert_statement(rows.size()),
                                            row_values(site_.console, rows), statement_limit, stop);
    std::unordered_set<std::string> new_ids;
    for (int row = 0; row < PQntuples(inserted.get()); ++row) {
        new_ids.insert(PQgetvalue(inserted.get(), row, 0));
    }
    std::vector<Refused> refused;
    for (const ForwardedRow& row : rows) {
        if (new_ids.contains(row.reading_id)) {
            continue;
        }
        const SiteResult updated = run_on_site(server, update_statement, identity_values(site_.console, row),
                                               statement_limit, stop);
        if (std::string_view(PQcmdTuples(updated.get())) == "0") {
            refused.push_back({row.reading_id, not_this_consoles_reading});
        }
    }
    run_on_site(server, "COMMIT", {}, statement_limit, stop);
    return refused;
}

// The rows whose month has its partition at the site. The others are set
// aside, as any refused reading, but for a reading of a month the site's
// retention dropped that this console's own retention removes too: it goes
// locally now, never to be sent again. A newer one stays, as its month may
// be the work of a clock set wrong.
std::vector<ForwardedRow> Forwarder::rows_of_open_months(Outbox& outbox,
                                                         const std::vector<ForwardedRow>& rows)
{
    std::map<std::string, std::optional<SiteServerError>> refusals;
    std::vector<ForwardedRow> open;
    long removed = 0;
    for (const ForwardedRow& row : rows) {
        const std::string month = month_of(row);
        if (!refusals.contains(month)) {
            refusals.emplace(month, open_month(month));
        }
        const std::optional<SiteServerError>& refusal = refusals.at(month);
        if (!refusal) {
            open.push_back(row);
        } else if (refusal->sqlstate() == month_dropped_sqlstate && keep_days_
                   && past_keep_days(row.record.date, *keep_days_)) {
            outbox.remove_reading(row.reading_id);
            ++removed;
        } else {
            outbox.set_aside(row.reading_id, refusal->what());
        }
    }
    if (removed > 0) {
        std::cerr << "Kelvaro: site: " + std::to_string(removed)
                         + " readings past keep_days, of months the site no longer keeps, removed here too\n"
                  << std::flush;
    }
    return open;
}

// Nothing once the month's partition is there, made now if need be; the
// site's refusal otherwise. Each in a transaction of its own, before the
// batch's: making a partition waits for other consoles' batches to end,
// and must not wait holding one.
std::optional<SiteServerError> Forwarder::open_month(const std::string& month)
{
    // Retention drops only months before the present one: those are asked
    // again at every batch.
    if (months_made_.contains(month) && month >= present_month()) {
        return std::nullopt;
    }
    try {
        run_on_site(server_.get(), partition_statement, {month}, statement_limit,
                    [this] { return stop_requested(); });
    } catch (const SiteServerError& error) {
        if (!error.refused()) {
            throw;
        }
        return error;
    }
    months_made_.insert(month);
    return std::nullopt;
}

bool Forwarder::forward_audit(AuditOutbox& audit)
{
    if (!ensure_audit_table()) {
        return false;
    }
    const AuditOutbox::Batch batch = audit.next_batch(batch_rows);
    if (batch.last_seq == 0) {
        return false;
    }
    if (!batch.rows.empty()) {
        try {
            // One statement, so one transaction: all of the batch or none.
            run_on_site(server_.get(), audit_insert_statement(batch.rows.size()),
                        audit_values(site_.console, batch.rows), statement_limit,
                        [this] { return stop_requested(); });
        } catch (const SiteServerError& error) {
            if (!error.refused()) {
                throw;
            }
            audit_site_ = AuditSite::refused;
            audit_retry_at_ = std::chrono::steady_clock::now() + audit_retry;
            std::cerr << std::string("Kelvaro: site: audit rows wait: ") + error.what() + "\n" << std::flush;
            return false;
        }
    }
    audit.confirm(batch.last_seq);
    return true;
}

// The site's audit table, made when missing and this login may; consoles
// starting at once take turns as for the readings table.
bool Forwarder::ensure_audit_table()
{
    if (audit_site_ == AuditSite::refused && std::chrono::steady_clock::now() >= audit_retry_at_) {
        audit_site_ = AuditSite::unchecked;
    }
    if (audit_site_ != AuditSite::unchecked) {
        return audit_site_ == AuditSite::ready;
    }
    const StopRequested stop = [this] { return stop_requested(); };
    PGconn* server = server_.get();
    try {
        run_on_site(server, "BEGIN", {}, statement_limit, stop);
        run_on_site(server, "SELECT pg_advisory_xact_lock(hashtext('kelvaro site schema'))", {},
                    statement_limit, stop);
        const SiteResult absent =
            run_on_site(server, "SELECT to_regclass('audit') IS NULL", {}, statement_limit, stop);
        if (std::string(PQgetvalue(absent.get(), 0, 0)) == "t") {
            run_on_site(server, site_audit_sql, {}, statement_limit, stop);
        }
        run_on_site(server, "COMMIT", {}, statement_limit, stop);
        audit_site_ = AuditSite::ready;
    } catch (const SiteServerError& error) {
        if (!error.refused()) {
            throw;
        }
        run_on_site(server, "ROLLBACK", {}, statement_limit, stop);
        audit_site_ = AuditSite::refused;
        audit_retry_at_ = std::chrono::steady_clock::now() + audit_retry;
        std::cerr << std::string("Kelvaro: site: audit rows wait, the site has no audit table "
                                 "(its administrator runs site_audit.sql): ")
                         + error.what() + "\n"
                  << std::flush;
    }
    return audit_site_ == AuditSite::ready;
}

void Forwarder::report(SiteState state, const std::string& reason)
{
    if (reported_ == state) {
        return;
    }
    // One write each, so that lines from other threads do not interleave with them.
    if (!reported_ || reported_->link != state.link) {
        switch (state.link) {
        case SiteState::Link::working:
            std::cerr << "Kelvaro: site: forwarding to " + where(server_.get()) + "\n";
            break;
        case SiteState::Link::unreachable:
            std::cerr << "Kelvaro: site: server unreachable, " + std::to_string(state.waiting)
                             + " readings waiting: " + reason + "\n";
            break;
        case SiteState::Link::store_unreadable:
            std::cerr << "Kelvaro: site: local store unreadable: " + reason + "\n";
            break;
        case SiteState::Link::failing:
            std::cerr << "Kelvaro: site: forwarding failed, tried again: " + reason + "\n";
            break;
        }
    }
    if (state.refused > (reported_ ? reported_->refused : 0)) {
        std::cerr << "Kelvaro: site: " + site_state_text({SiteState::Link::working, 0, state.refused,
                                                          state.refusal, std::nullopt})
                         + "\n";
    }
    std::cerr << std::flush;
    reported_ = state;
    if (listener_ != nullptr) {
        listener_->site_state_changed(state);
    }
}
