#pragma once

#include <istream>

// --hash-pin: the PIN's hash for [roles] supervisor_pin= in kelvaro.ini, from
// the first line of in, so that the PIN is never in a command line. The
// hash goes to standard output; a refusal is one line on standard error.
// Returns the exit status: 0 printed, 1 no memory to hash, 2 a PIN refused.
int run_hash_pin(std::istream& in);
