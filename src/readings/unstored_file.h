#pragma once

#include <string>
#include <vector>

#include "readings/reading_record.h"

// A small SQLite file of readings with their identities and moments, for
// readings that wait for the store across a restart.

// Replaces what the file holds with readings, in one transaction; the file
// goes when there are none. A file made here is its owner's alone. Throws
// StoreError.
void write_unstored_file(const std::string& file, const std::vector<IdentifiedReading>& readings);
// What the file holds, oldest first; nothing when there is no file. Throws StoreError.
std::vector<IdentifiedReading> read_unstored_file(const std::string& file);
