#pragma once

#include <string>
#include <vector>

// The addresses a server's name stands for, numeric, in the resolver's
// order; empty with why in error when it found none. Blocks as long as the
// resolver takes: never on a thread that must answer.
std::vector<std::string> look_up_addresses(const std::string& name, std::string& error);
