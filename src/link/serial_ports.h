#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/port_candidates.h"

// The candidates that open at this moment, in candidate order: each is tried
// once with the probe, several at a time on threads of their own, so the
// probe must be safe to call from any thread; one that fails is left out.
std::vector<std::string> serial_ports(const std::vector<std::string>& candidates,
                                      const std::function<bool(const std::string&)>& opens);

// The probe: true when the port opens with default settings; it is closed at once.
bool port_opens(const std::string& port_name);
