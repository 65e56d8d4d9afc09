#pragma once

#include <string>
#include <string_view>

#include "cases/case_rules.h"

struct sqlite3;

// The audit trail's row for a case's outcome, in the transaction that
// closes it: the case's identity and the outcome code, never the person,
// the temperature or the comment. Throws StoreError.
void audit_case_closed(sqlite3* connection, std::string_view console, const std::string& case_id,
                       CaseOutcome outcome);
