#pragma once

#include <string>
#include <vector>

// Worksheet names for the given names, in their order, as a spreadsheet
// takes them: at most 31 characters, none of []:*?/\, no apostrophe first
// or last, not "History", and all different from each other and from the
// taken names, letter case aside. A name that needs none of this is kept
// as it is; a clash gets " (2)", " (3)"... All text UTF-8.
std::vector<std::string> safe_sheet_names(const std::vector<std::string>& names,
                                          const std::vector<std::string>& taken);
