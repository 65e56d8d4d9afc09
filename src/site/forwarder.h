#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "readings/loop_thread.h"
#include "site/case_forwarding.h"
#include "site/clock_check.h"
#include "site/heartbeat.h"
#include "site/site_config.h"
#include "site/site_rows.h"
#include "site/site_server.h"
#include "site/site_state.h"

class AuditOutbox;
class CaseOutbox;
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
// others go on. So is an edit that changes no row at the site: the site
// holds that identity under another console (this one renamed there, or a
// copy of this working folder on another PC), and the edit would vanish.
// A reading of a month the site's retention has dropped is set aside too,
// as a clock set wrong puts new readings there; only one that this
// console's own retention (keep_days) removes anyway goes locally now,
// counted in one line.
//
// Cases go the same way once no reading waits (case_forwarding.h), then
// the audit trail's rows. A site
// that takes none (no audit table, or a login not tied to this console)
// holds up no reading: they wait, told of on standard error, and are tried
// again every few minutes, once the administrator may have mended it.
//
// Between batches it writes the console's status row (Heartbeat) and
// measures this PC's clock against the server's (ClockCheck); after
// each batch has committed, it notifies the desk in a statement of its own.
// Anything unforeseen that fails on its thread is said once, and the whole
// link starts afresh after a pause, as after a lost connection.
//
// Every change of the link, and every new refusal, is one line on standard
// error, without personal data; the listener (may be null) hears of every
// change of the state.
class Forwarder {
public:
    // keep_days: the console's own retention, when it has one.
    Forwarder(SiteConfig site, std::filesystem::path database, std::optional<int> keep_days,
              SiteStateListener* listener);
    // Stops the thread; a batch in flight is sent again at the next start.
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    // Any thread: the thread stops, a batch in flight cut short, and tells
    // the site of the clean stop. Returns at once.
    void request_stop() { thread_.request_stop(); }
    // true once the thread has ended, its stop sent if the site took it;
    // false when the deadline came first.
    bool wait_stopped(std::chrono::steady_clock::time_point deadline)
    {
        return thread_.wait_returned_until(deadline);
    }

    // Any thread: the site hears of it with the next heartbeat, at once.
    void scanner_link_changed(ScannerLink link) { heartbeat_.set_link(link); }

private:
    void run();
    void forward_until_failure(Outbox& outbox, CaseOutbox& cases, AuditOutbox& audit);
    struct Refused {
        std::string reading_id;
        std::string reason;
    };
    std::vector<Refused> send(const std::vector<ForwardedRow>& rows);
    std::vector<Refused> send_together(const std::vector<ForwardedRow>& rows);
    std::vector<ForwardedRow> rows_of_open_months(Outbox& outbox, const std::vector<ForwardedRow>& rows);
    std::optional<SiteServerError> open_month(const std::string& month);
    // true when it sent a batch of audit rows.
    bool forward_audit(AuditOutbox& audit);
    bool ensure_audit_table();
    void report_forwarding(Outbox& outbox);
    bool stop_requested() const;
    void send_stop();
    void report(SiteState state, const std::string& reason = {});

    const SiteConfig site_;
    const std::filesystem::path database_;
    const std::optional<int> keep_days_;
    SiteStateListener* const listener_;
    std::optional<SiteState> reported_;  // forwarder thread only
    SiteConnection server_;              // forwarder thread only
    Heartbeat heartbeat_;                // writes on server_
    ClockCheck clock_;                   // measures on server_
    std::set<std::string> months_made_;  // partitions known to be there, for server_
    enum class AuditSite { unchecked, ready, refused };
    AuditSite audit_site_ = AuditSite::unchecked;  // for server_
    CaseForwarding cases_;                          // on server_
    std::chrono::steady_clock::time_point audit_retry_at_;  // when refused

    LoopThread thread_;  // last: it starts once the rest is in place
};
