/*
 * Works on port names as plain strings and makes no system calls itself. The registry loop gets
 * its values from a function the caller supplies, then passes the collected names to the sort. The
 * description helper stands apart from both.
 */
#include "link/com_ports.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <tuple>

namespace {

// 12 for "COM12"; nothing for any other kind of name.
std::optional<unsigned> port_number(std::string_view name)
{
    constexpr std::string_view prefix = "COM";
    if (!name.starts_with(prefix) || name.size() == prefix.size()) {
        return std::nullopt;
    }
    unsigned number = 0;
    const char* const end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data() + prefix.size(), end, number);
    // The digits must run to the end: "COM3x" stops at the x and a number too big for unsigned
    // gives an error, so both sort as other names.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

void sort_by_port_number(std::vector<std::string>& ports)
{
    const auto key = [](const std::string& name) {
        const auto number = port_number(name);
        // False sorts before true: COM2 gives (false, 2, name), COM10 (false, 10, name) and CNCA0
        // (true, 0, name), so CNCA0 comes last.
        return std::tuple(!number.has_value(), number.value_or(0), name);
    };
    std::ranges::sort(ports, [&key](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

std::vector<std::string> registered_ports(const RegistryValueReader& read_value)
{
    std::vector<std::string> ports;
    for (unsigned long index = 0;; ++index) {
        RegistryValue value = read_value(index);
        if (value.status == registry_more_data) {
            // The loop still advances the index here, so the same value is not read again.
            continue;
        }
        if (value.status != registry_success) {
            break;
        }
        if (!value.port.empty()) {
            ports.push_back(std::move(value.port));
        }
    }
    sort_by_port_number(ports);
    return ports;
}

std::string device_description(const std::string& friendly_name, const std::string& port)
{
    std::string_view description = friendly_name;
    const std::string suffix = " (" + port + ")";
    if (description.ends_with(suffix)) {
        description.remove_suffix(suffix.size());
    }
    if (description == port) {
        return {};
    }
    return std::string(description);
}
