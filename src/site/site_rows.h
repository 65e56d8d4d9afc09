#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "readings/reading_record.h"

// The site's readings table as the console writes and reads it.

struct SiteRow {
    std::string console;
    ReadingRecord record;
};

// A local row on its way: its row id in the local store, and its texts.
struct ForwardedRow {
    std::int64_t local_id;
    ReadingRecord record;
};

// A batch reaches the site as an upsert on its key (console, store_id,
// local_id) in one transaction: first one insertion of every row that is
// not there yet, which returns the local ids it inserted, then one update
// by key for each row it did not (a row edited, or sent again). Unlike
// ON CONFLICT DO UPDATE, which reads the stored row, this needs no right to
// read readings beyond their key, so the consoles' role may only add and
// change them. Values as parameters only: 11 a row, in the column order of
// insert_statement; update_statement takes one row's.
std::string insert_statement(std::size_t rows);
extern const char* const update_statement;
std::vector<std::string> row_values(const std::string& console, const std::string& store_id,
                                    const std::vector<ForwardedRow>& rows);

// A day's rows from every console: $1 is the date text.
extern const char* const day_statement;
