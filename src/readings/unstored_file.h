#pragma once

#include <string>
#include <vector>

#include "readings/reading_record.h"

// A small SQLite file of readings with their identities and moments, for
// readings that wait for the store across a restart.

// Adds readings to what the file holds, in one transaction, after the rest;
// a reading of an identity held there already replaces it in its place. A
// file made here is its owner's alone. Throws StoreError.
void add_to_unstored_file(const std::string& file, const std::vector<IdentifiedReading>& readings);
// Takes those readings' identities out of the file, in one transaction; the
// file goes once empty. Throws StoreError.
void remove_from_unstored_file(const std::string& file, const std::vector<IdentifiedReading>& readings);
// What the file holds, oldest first; nothing when there is no file. Throws StoreError.
std::vector<IdentifiedReading> read_unstored_file(const std::string& file);
