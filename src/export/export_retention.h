#pragma once

#include <chrono>

// Removes the workbooks in data_log last written more than age ago, and
// returns how many. Only workbooks (.xlsx): other files an operator keeps
// there are not the console's. A missing folder holds none.
long long remove_exports_older_than(std::chrono::hours age);
