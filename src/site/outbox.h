#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "readings/sqlite_handles.h"
#include "site/site_rows.h"

// The readings still to be forwarded to the site, kept in the readings
// database itself: triggers on the readings table add the row id of every
// row inserted or edited to an outbox table, in the insertion's or the
// edit's own transaction, so a reading committed locally is always either
// in the outbox or confirmed by the site. The outbox holds row ids only; a
// row's texts are read when it is sent, so an edit made meanwhile goes with it.

class OutboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the outbox table and its triggers in the database when they are
// missing, and returns the store's identity. The first time, the identity is
// drawn at random and every row already stored joins the outbox, so the site
// also gets the readings recorded before it was configured. One transaction:
// a failure leaves the file as it was. Throws OutboxError.
std::string outbox_setup(const std::filesystem::path& database);

// The forwarder's own connection to the outbox; one thread only.
class Outbox {
public:
    struct Batch {
        std::vector<ForwardedRow> rows;  // each row once, in the order it first entered the outbox
        std::int64_t last_seq = 0;   // confirm(last_seq) removes exactly this batch
    };

    explicit Outbox(const std::filesystem::path& database);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // At most `limit` outbox entries, oldest first, with the rows' current texts.
    Batch next_batch(int limit);
    // The site has committed the batch ending at last_seq.
    void confirm(std::int64_t last_seq);
    long waiting();

private:
    using Statement = SqliteStatement;

    Statement prepare(const char* sql);
    void step_to_end(sqlite3_stmt* statement);

    SqliteConnection connection_;
    Statement batch_;
    Statement confirm_;
    Statement count_;
};
