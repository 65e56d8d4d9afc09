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

// One upsert of the rows on the site's key (console, store_id, local_id),
// values as parameters only: a row sent again overwrites its texts, never
// its stored_at.
std::string upsert_statement(std::size_t rows);
std::vector<std::string> upsert_values(const std::string& console, const std::string& store_id,
                                       const std::vector<ForwardedRow>& rows);

// A day's rows from every console: $1 is the date text.
extern const char* const day_statement;
