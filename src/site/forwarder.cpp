#include "site/forwarder.h"

#include <algorithm>
#include <iostream>
#include <unordered_set>

#include "site/outbox.h"
#include "site/site_schema.h"

namespace {

using namespace std::chrono_literals;

// Well inside the second a reading may take to reach the site.
constexpr auto idle_poll = 100ms;
constexpr auto first_retry = 250ms;
constexpr auto last_retry = 5s;
constexpr auto connect_limit = 10s;
// A server that has not answered a batch by then is taken as gone.
constexpr auto statement_limit = 30s;
// 1,000 rows of 11 values stay below the protocol's 65,535 parameters.
constexpr int batch_rows = 1000;

std::string where(PGconn* server)
{
    return std::string(PQhost(server)) + ":" + PQport(server) + ", database " + PQdb(server);
}

}  // namespace

Forwarder::Forwarder(SiteConfig site, std::string store_id, std::filesystem::path database,
                     SiteStateListener* listener)
    : site_(std::move(site)),
      store_id_(std::move(store_id)),
      database_(std::move(database)),
      listener_(listener),
      thread_([this] { run(); })
{
}

Forwarder::~Forwarder()
{
    {
        const std::lock_guard lock(stop_mutex_);
        stopping_ = true;
    }
    stop_changed_.notify_all();
    thread_.join();
}

bool Forwarder::pause(std::chrono::milliseconds length)
{
    std::unique_lock lock(stop_mutex_);
    return !stop_changed_.wait_for(lock, length, [this] { return stopping_; });
}

bool Forwarder::stop_requested()
{
    const std::lock_guard lock(stop_mutex_);
    return stopping_;
}

void Forwarder::run()
{
    std::optional<Outbox> outbox;
    std::chrono::milliseconds retry = first_retry;
    while (!stop_requested()) {
        std::string reason;
        try {
            if (!outbox) {
                outbox.emplace(database_);
            }
            forward_until_failure(*outbox);
            retry = first_retry;
            continue;
        } catch (const SiteServerError& error) {
            reason = error.what();
            server_.reset();
        } catch (const OutboxError& error) {
            // The local file held or unreadable: the next try opens it afresh.
            reason = error.what();
            outbox.reset();
        }
        if (stop_requested()) {
            break;
        }
        long waiting = reported_ ? reported_->waiting : 0;
        try {
            if (outbox) {
                waiting = outbox->waiting();
            }
        } catch (const OutboxError&) {
        }
        report({SiteState::Link::unreachable, waiting}, reason);
        pause(retry);
        retry = std::min<std::chrono::milliseconds>(retry * 2, last_retry);
    }
}

// Returns when stopped; throws what interrupted the forwarding.
void Forwarder::forward_until_failure(Outbox& outbox)
{
    const StopRequested stop = [this] { return stop_requested(); };
    if (!server_) {
        server_ = connect_to_site(site_.database, connect_limit, stop);
        ensure_site_schema(server_.get(), statement_limit, stop);
    }
    for (;;) {
        const Outbox::Batch batch = outbox.next_batch(batch_rows);
        if (batch.last_seq == 0) {
            report({SiteState::Link::working, 0});
            if (!pause(idle_poll)) {
                return;
            }
            continue;
        }
        if (!batch.rows.empty()) {
            send(batch.rows);
        }
        outbox.confirm(batch.last_seq);
        report({SiteState::Link::working, outbox.waiting()});
        if (stop_requested()) {
            return;
        }
    }
}

// One server transaction. Interrupted anywhere, it is rolled back when the
// connection is dropped, and the whole batch goes again.
void Forwarder::send(const std::vector<ForwardedRow>& rows)
{
    const StopRequested stop = [this] { return stop_requested(); };
    PGconn* server = server_.get();
    run_on_site(server, "BEGIN", {}, statement_limit, stop);
    const SiteResult inserted = run_on_site(server, insert_statement(rows.size()),
                                            row_values(site_.console, store_id_, rows),
                                            statement_limit, stop);
    std::unordered_set<std::string> new_ids;
    for (int row = 0; row < PQntuples(inserted.get()); ++row) {
        new_ids.insert(PQgetvalue(inserted.get(), row, 0));
    }
    for (const ForwardedRow& row : rows) {
        if (!new_ids.contains(std::to_string(row.local_id))) {
            run_on_site(server, update_statement, row_values(site_.console, store_id_, {row}),
                        statement_limit, stop);
        }
    }
    run_on_site(server, "COMMIT", {}, statement_limit, stop);
}

void Forwarder::report(SiteState state, const std::string& reason)
{
    if (reported_ == state) {
        return;
    }
    if (!reported_ || reported_->link != state.link) {
        // One write, so that lines from other threads do not interleave with it.
        std::cerr << (state.link == SiteState::Link::working
                          ? "Kelvaro: site: forwarding to " + where(server_.get()) + "\n"
                          : "Kelvaro: site: server unreachable, " + std::to_string(state.waiting)
                                + " readings waiting: " + reason + "\n")
                  << std::flush;
    }
    reported_ = state;
    if (listener_ != nullptr) {
        listener_->site_state_changed(state);
    }
}
