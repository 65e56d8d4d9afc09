#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "readings/store.h"

// The audit trail: one row per event in the readings database, naming when
// (with the zone's offset), the console, the action and a detail. It says
// who looked and what changed, never whom: no name, contact, employee id or
// temperature goes into it, and no PIN or password. The retention that
// removes old readings leaves it alone.
//
// Actions are stored under these names in both editions, so that one query
// reads the whole site.
namespace audit_action {
inline constexpr std::string_view unlocked = "unlocked";
inline constexpr std::string_view locked = "locked";
inline constexpr std::string_view wrong_pin = "wrong PIN";
inline constexpr std::string_view pin_changed = "PIN changed";
inline constexpr std::string_view history_opened = "History opened";
inline constexpr std::string_view day_searched = "day searched";
inline constexpr std::string_view site_searched = "whole-site search";
inline constexpr std::string_view day_exported = "day exported";
inline constexpr std::string_view all_exported = "Export All";
inline constexpr std::string_view setting_written = "device setting written";
inline constexpr std::string_view wifi_set = "Wi-Fi network set";
inline constexpr std::string_view url_set = "URL set";
inline constexpr std::string_view reading_edited = "reading edited";
inline constexpr std::string_view exit = "exit";
// A case after a HIGH: its identity and outcome code.
inline constexpr std::string_view case_closed = "case closed";
// At the security desk.
inline constexpr std::string_view alarm_acknowledged = "alarm acknowledged";
inline constexpr std::string_view week_reported = "site week report";
}  // namespace audit_action

// Creates the audit table in the database when it is missing. Throws
// StoreError.
void audit_table_creation(const std::filesystem::path& database);

// One row on a connection already open, in whatever transaction it is in,
// for a row that must be kept with another change or not at all. Throws
// StoreError.
void record_audit_row(sqlite3* connection, std::string_view console, std::string_view action,
                      const std::string& detail);

// Where the events of this run go. Records nothing until begun, so that a
// dialog opened without a store (in a test, say) needs none. GUI thread only.
class AuditTrail {
public:
    void begin(std::filesystem::path database, std::string console);

    // One row, committed before it returns. A store that refuses it costs one
    // line on standard error, naming the action only: the operator's work
    // goes on.
    void record(std::string_view action, const std::string& detail = {}) const;
    // reading edited: that reading, or for a row known without an identity,
    // once for each reading of that date and time.
    void record_edit(const EditTarget& target) const;

private:
    std::filesystem::path database_;
    std::string console_;
};
