#pragma once

#include <filesystem>
#include <optional>

#include "people/people_directory.h"

// The site's people, kept in the readings database (table people_copy), so that badges work while the server is down. The
// store is its owner's alone, and so is the copy. Both throw StoreError.

// Replaces the copy: a reader sees the old copy or the new, and a reading's
// insertion waits at most for a short batch of it.
void save_people_copy(const std::filesystem::path& database, const People& people);
// Nothing when no copy was ever saved.
std::optional<People> load_people_copy(const std::filesystem::path& database);
