#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "readings/sqlite_handles.h"
#include "site/site_rows.h"

// The readings still to be forwarded to the site, kept in the readings
// database itself: triggers on the readings table add the identity of every
// reading inserted or edited to an outbox table, in the insertion's or the
// edit's own transaction, so a reading committed locally is always either
// in the outbox or confirmed by the site. The outbox holds identities only,
// never row ids, which a restore or a VACUUM may give to other readings; a
// reading's texts are read when it is sent, so an edit made meanwhile goes
// with it.
//
// A reading the server refuses is set aside, with the server's reason, and
// tried again at the next start, when its cause (a login not yet tied to
// this console, say) may have been mended.

// Creates the outbox table and its triggers in the database when they are
// missing, turning an outbox of row ids from before identities into one of
// identities. The first time, every reading already stored joins the
// outbox, so the site also gets the readings recorded before it was
// configured. Readings set aside go back into the outbox. One transaction:
// a failure leaves the file as it was. The readings must already carry
// their identities (reading_identity_setup). Throws StoreError.
void outbox_setup(const std::filesystem::path& database);

// Without a site: the outbox and its triggers leave the database, in one
// transaction, so that nothing waits for a site any more. A site configured
// again later gets every reading stored then, as the first time. Throws
// StoreError.
void outbox_removal(const std::filesystem::path& database);

// A connection to the database for an outbox's work: every step waits up to
// 5 s while the reader or an edit writes. Throws StoreError.
SqliteConnection open_outbox_database(const std::filesystem::path& database);

// The forwarder's own connection to the outbox; one thread only.
class Outbox {
public:
    struct Batch {
        std::vector<ForwardedRow> rows;  // each reading once, in the order it first entered the outbox
        std::int64_t last_seq = 0;   // confirm(last_seq) removes exactly this batch
    };
    struct SetAside {
        long count = 0;
        std::string last_reason;
    };

    explicit Outbox(const std::filesystem::path& database);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // At most `limit` outbox entries, oldest first, with the readings' current texts.
    Batch next_batch(int limit);
    // The site refused this reading; reason is one line without personal data.
    void set_aside(const std::string& reading_id, const std::string& reason);
    // The reading leaves the store: the site no longer keeps its month.
    void remove_reading(const std::string& reading_id);
    // The site has committed or refused the batch ending at last_seq.
    void confirm(std::int64_t last_seq);
    long waiting();
    SetAside set_aside_readings();

private:
    using Statement = SqliteStatement;

    Statement prepare(const char* sql) const;
    [[noreturn]] void fail() const;
    void step_to_end(sqlite3_stmt* statement) const;

    const std::string name_;  // the file, as messages name it
    SqliteConnection connection_;
    Statement batch_;
    Statement set_aside_;
    Statement remove_;
    Statement confirm_;
    Statement count_;
    Statement set_aside_count_;
};
