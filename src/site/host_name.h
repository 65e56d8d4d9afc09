#pragma once

#include <string>

// This computer's network name; empty when the system does not tell.
std::string host_name();
