#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "site/case_outbox.h"
#include "site/site_server.h"

// The forwarder's part for cases, on its connection and thread: the site's
// cases table made when missing and this login may, then each batch in one
// server transaction, confirmed locally only once committed. A batch the
// site refuses goes again case by case; a case refused then is set aside
// with the reason, and so is one the site holds under another console.
// A site that has no cases table, and that this login may not make, holds
// up nothing else: the cases wait, said once on standard error, and the
// table is looked for again every few minutes.
class CaseForwarding {
public:
    CaseForwarding(std::string console, std::chrono::milliseconds statement_limit);

    // After a new connection the site's table is looked for again.
    void reconnected() { table_ = Table::unchecked; }
    // One batch, when one may go; true when it sent one. Throws
    // SiteServerError when the link fails, StoreError.
    bool forward(PGconn* server, CaseOutbox& outbox, const StopRequested& stop);

private:
    struct Refused {
        std::string case_id;
        std::string reason;
    };
    bool table_ready(PGconn* server, const StopRequested& stop);
    std::vector<Refused> send(PGconn* server, const std::vector<CaseRow>& rows, const StopRequested& stop);
    std::vector<Refused> send_together(PGconn* server, const std::vector<CaseRow>& rows,
                                       const StopRequested& stop);

    const std::string console_;
    const std::chrono::milliseconds limit_;
    enum class Table { unchecked, ready, refused };
    Table table_ = Table::unchecked;
    std::chrono::steady_clock::time_point retry_at_;  // when refused
};
