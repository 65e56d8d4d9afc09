#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "readings/sqlite_handles.h"

// The audit trail's rows still to be forwarded to the site's audit table,
// beside the readings' outbox and kept the same way: a trigger on the audit
// table adds every new row's identity in the row's own transaction, and an
// entry goes only once the site has committed it. Rows hold no personal
// data; the site keeps one per identity, so one sent again is not doubled.

// Creates the audit table when missing, the outbox and its trigger; the
// first time, every audit row already stored joins the outbox. One
// transaction. Throws StoreError.
void audit_outbox_setup(const std::filesystem::path& database);

struct AuditRow {
    std::string audit_id;
    std::string at;  // "YYYY-MM-DD HH:MM:SS+hh:mm"
    std::string action;
    std::string detail;
};

// The forwarder's own connection to the audit outbox; one thread only.
class AuditOutbox {
public:
    struct Batch {
        std::vector<AuditRow> rows;
        std::int64_t last_seq = 0;  // 0: nothing waits
    };

    explicit AuditOutbox(const std::filesystem::path& database);

    Batch next_batch(int limit);
    // The site has committed the batch ending at last_seq.
    void confirm(std::int64_t last_seq);

private:
    SqliteConnection connection_;
    SqliteStatement batch_;
    SqliteStatement confirm_;
};

// Adds a batch to the site's audit table, as its console; a row the site
// holds already is skipped. Values as parameters, in the order of audit_values.
std::string audit_insert_statement(std::size_t rows);
std::vector<std::string> audit_values(const std::string& console, const std::vector<AuditRow>& rows);
