/*
 * Puts the case's identity and outcome code, parted by a space, into one row written through the
 * caller's connection.
 */
#include "cases/case_audit.h"

#include "readings/audit_trail.h"

void audit_case_closed(sqlite3* connection, std::string_view console, const std::string& case_id,
                       CaseOutcome outcome)
{
    record_audit_row(connection, console, audit_action::case_closed,
                     case_id + " " + std::string(outcome_code(outcome)));
}
