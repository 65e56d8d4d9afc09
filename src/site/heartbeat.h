#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "site/scanner_link.h"
#include "site/site_server.h"

// The console's row in the site's console_status, written on the
// forwarder's thread between batches: every period, at once after the
// scanner's link changed, and first on every new connection. The server
// stamps every moment with its own clock and measures the console's clock
// against it. A site that will not take the row (no table and no right to
// make it, a login not tied to this console) holds up no reading: one line
// on standard error, and another try in a few minutes.
class Heartbeat {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    // A clock further off the server's than this is told of, once.
    static constexpr std::chrono::hours clock_warning{24};

    Heartbeat(std::string console, std::chrono::seconds period,
              WallClock clock = [] { return std::chrono::system_clock::now(); });

    // Any thread: the next beat goes without waiting for the period.
    void set_link(ScannerLink link);

    // Forwarder thread. A new connection: its first beat starts a new online spell.
    void reconnected();
    // Writes the row when due. Throws SiteServerError when the link fails.
    // waiting: the readings in the outbox, asked only when a row is written.
    void beat_if_due(PGconn* connection, const std::function<long()>& waiting, const StopRequested& stop);
    // A clean stop: the desk shows the console offline at once. Within a
    // short wait; a failure is left, the row then ages into offline.
    void stopped(PGconn* connection);
    // A row has been written in this run: there is a stop to send.
    bool written() const { return written_; }

    // The console's clock minus the server's, once measured.
    std::optional<std::chrono::milliseconds> clock_offset() const { return offset_; }
    // Whole days the console's clock is ahead of the server's (behind: below
    // 0) once found more than clock_warning off; 0 otherwise.
    long clock_off_days() const;

private:
    bool due() const;
    void ensure_table(PGconn* connection, const StopRequested& stop);
    void write(PGconn* connection, long waiting, const StopRequested& stop);
    void refused(const SiteServerError& error);

    const std::string console_;
    const std::chrono::seconds period_;
    const WallClock clock_;
    std::atomic<ScannerLink> link_{ScannerLink::none};
    std::atomic<bool> link_changed_{true};

    // Forwarder thread only.
    bool new_connection_ = true;
    bool table_ready_ = false;
    bool written_ = false;
    std::chrono::steady_clock::time_point last_beat_{};
    std::optional<std::chrono::steady_clock::time_point> retry_at_;
    std::optional<std::chrono::milliseconds> offset_;
    bool clock_told_ = false;
};
