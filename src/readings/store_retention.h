#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Readings past the site's retention period leave the local store, except
// those still waiting for the site (in the outbox or set aside as refused):
// a reading is never lost before the site has it. The outbox is the site's,
// read here by its tables' names only.

// The day of a stored date text "%d-%m-%Y"; nothing for any other text.
std::optional<std::chrono::year_month_day> stored_day(const std::string& date_text);

// Deletes from the store in database the readings dated before first_kept,
// in small transactions, so that a reading being stored meanwhile waits a
// few milliseconds at most. A reading whose date is no date is kept. stop is
// asked between transactions; true ends the deletion there. Returns how many
// went. Throws StoreError.
long long delete_readings_before(const std::filesystem::path& database,
                                 std::chrono::year_month_day first_kept,
                                 const std::function<bool()>& stop);
