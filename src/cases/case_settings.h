#pragma once

#include <filesystem>
#include <ostream>

#include "cases/case_rules.h"

// The [cases] section of kelvaro.ini:
//   retest_minutes=10   from a HIGH to its retest, 1 to 60
//   open_minutes=30     a case open longer is overdue, 5 to 240
// A value that is no whole number in its range keeps its default, with one
// line on log; a missing file or section gives the defaults.
inline constexpr int fewest_retest_minutes = 1;
inline constexpr int most_retest_minutes = 60;
inline constexpr int fewest_open_minutes = 5;
inline constexpr int most_open_minutes = 240;

CaseSettings read_case_settings(const std::filesystem::path& file, std::ostream& log);
