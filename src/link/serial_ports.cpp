#include "link/serial_ports.h"


std::vector<std::string> serial_ports(const std::vector<std::string>& candidates,
                                      const std::function<bool(const std::string&)>& opens)
{
    std::vector<std::string> names;
    for (const auto& name : candidates) {
        if (opens(name)) {
            names.push_back(name);
        }
    }
    return names;
}
