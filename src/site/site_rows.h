#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readings/reading_record.h"

// The site's readings table as the console writes and reads it.

struct SiteRow {
    std::string console;
    ReadingRecord record;
};

// A local reading on its way: its identity, its texts and the moment it was
// taken ("YYYY-MM-DD HH:MM:SS+hh:mm"; empty when the store has none).
struct ForwardedRow {
    std::string reading_id;
    ReadingRecord record;
    std::string taken_at;
};

// A batch reaches the site in one transaction: first one insertion of every
// reading, which the site skips for a reading it already holds (whatever
// console or moment it came with) and which returns the identities it
// inserted; then, for each reading it did not insert (edited, or sent
// again), an update of the three identity columns by identity and console:
// a console changes its own readings only, and no row changed tells it the
// site holds that identity under another console. Nothing else of a stored
// reading ever changes. Values as parameters only, in the column order of
// insert_statement; update_statement takes identity_values of one row.
std::string insert_statement(std::size_t rows);
extern const char* const update_statement;
std::vector<std::string> row_values(const std::string& console, const std::vector<ForwardedRow>& rows);
std::vector<std::string> identity_values(const std::string& console, const ForwardedRow& row);

// The first instant of the UTC month holding the moment the row was taken,
// "YYYY-MM-01 00:00:00+00": its partition at the site.
std::string month_of(const ForwardedRow& row);
// The same for the present moment; these texts order as the months do.
std::string present_month();
// Makes the month's partition, when missing; $1 is one of month_of.
extern const char* const partition_statement;

// The moment sent for a row: the stored one, or one derived from its date
// and time texts, or, for texts of no date at all, now.
std::string taken_at_of(const ForwardedRow& row);
// The typed values the site keeps beside the texts: the number of a
// temperature text such as "36.5°C" and its unit, and the class, named
// alike in both editions and told by the row's colour. Nothing when the
// text holds none.
std::optional<std::string> temperature_of(const std::string& temp);
std::optional<std::string> unit_of(const std::string& temp);
std::optional<std::string> class_of(const ReadingRecord& record);

// A day's rows from every console: $1 is the date text.
extern const char* const day_statement;
