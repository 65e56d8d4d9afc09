#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "site/heartbeat.h"
#include "site/site_config.h"
#include "site/site_rows.h"
#include "site/site_server.h"
#include "site/site_state.h"

class AuditOutbox;
class Outbox;

// A thread of its own that sends the outbox to the site in batches: each
// batch in one server transaction, removed from the outbox only once the
// server has confirmed it. A batch interrupted anywhere (the server gone,
// the console killed) is sent again whole; the site keeps one row per
// reading identity, so every reading arrives once, and batches go in
// outbox order. It never holds up recording: it has its own connection to
// the local file and waits for the server only on its own thread,
// reconnecting with a growing pause.
//
// A batch the server refuses is sent again reading by reading; each reading
// refused then is set aside locally with the server's reason, and the
// others go on. A reading of a month the site's retention has dropped is
// removed locally too, as the site decided, and counted in one line.
//
// The audit trail's rows go the same way, once no reading waits. A site
// that takes none (no audit table, or a login not tied to this console)
// holds up no reading: they wait, told of on standard error, and are tried
// again every few minutes, once the administrator may have mended it.
//
// Between batches it writes the console's status row (Heartbeat); after
// each batch has committed, it notifies the desk in a statement of its own.
//
// Every change of the link, and every new refusal, is one line on standard
// error, without personal data; the listener (may be null) hears of every
// change of the state.
class Forwarder {
public:
    Forwarder(SiteConfig site, std::filesystem::path database, SiteStateListener* listener);
    // Stops the thread; a batch in flight is sent again at the next start.
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    // Any thread: the site hears of it with the next heartbeat, at once.
    void scanner_link_changed(ScannerLink link) { heartbeat_.set_link(link); }

private:
    void run();
    void forward_until_failure(Outbox& outbox, AuditOutbox& audit);
    struct Refused {
        std::string reading_id;
        std::string reason;
    };
    std::vector<Refused> send(const std::vector<ForwardedRow>& rows);
    void send_together(const std::vector<ForwardedRow>& rows);
    std::vector<ForwardedRow> rows_of_open_months(Outbox& outbox, const std::vector<ForwardedRow>& rows);
    std::optional<SiteServerError> open_month(const std::string& month);
    // true when it sent a batch of audit rows.
    bool forward_audit(AuditOutbox& audit);
    bool ensure_audit_table();
    void report_forwarding(Outbox& outbox);
    // false once a stop is requested.
    bool pause(std::chrono::milliseconds length);
    bool stop_requested();
    void report(SiteState state, const std::string& reason = {});

    const SiteConfig site_;
    const std::filesystem::path database_;
    SiteStateListener* const listener_;
    std::optional<SiteState> reported_;  // forwarder thread only
    SiteConnection server_;              // forwarder thread only
    Heartbeat heartbeat_;                // writes on server_
    std::set<std::string> months_made_;  // partitions known to be there, for server_
    enum class AuditSite { unchecked, ready, refused };
    AuditSite audit_site_ = AuditSite::unchecked;  // for server_
    std::chrono::steady_clock::time_point audit_retry_at_;  // when refused

    std::mutex stop_mutex_;
    std::condition_variable stop_changed_;
    bool stopping_ = false;
    std::thread thread_;
};
