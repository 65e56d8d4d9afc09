#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Readings past the site's retention period leave the local store, except
// those still in the outbox, and HIGHs whose case is: a reading (or case)
// is never lost before the site has it or has refused it. One the site refused (set aside) goes like the rest, as
// it may wait for a mend that never comes. The outbox is the site's, read
// here by its tables' names only.

// The day of a stored date text "%d-%m-%Y"; nothing for any other text.
std::optional<std::chrono::year_month_day> stored_day(const std::string& date_text);

// The first day kept, keeping keep_days days back from the local clock's
// day; nothing when the clock gives no day.
std::optional<std::chrono::year_month_day> first_day_kept(int keep_days);
// Whether a reading of that date text is one retention keeping keep_days
// days removes today. A text of no date never is.
bool past_keep_days(const std::string& date_text, int keep_days);

// Deletes from the store in database the readings dated before first_kept,
// in small transactions, so that a reading being stored meanwhile waits a
// few milliseconds at most. A reading whose date is no date is kept. stop is
// asked between transactions; true ends the deletion there. Returns how many
// went. Throws StoreError.
long long delete_readings_before(const std::filesystem::path& database,
                                 std::chrono::year_month_day first_kept,
                                 const std::function<bool()>& stop);
