#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/port_candidates.h"

// The candidates that open at this moment: each is opened with default
// settings and closed at once, in candidate order; one that fails is left out.
std::vector<std::string> serial_ports(OsKind os = current_os());

// The same with the probe given, so the filtering can be tried on any names.
std::vector<std::string> serial_ports(const std::vector<std::string>& candidates,
                                      const std::function<bool(const std::string&)>& opens);

// The probe: true when the port opens with default settings; it is closed at once.
bool port_opens(const std::string& port_name);
