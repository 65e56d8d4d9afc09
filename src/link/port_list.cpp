/*
 * Builds the port list the operator chooses from and resolves single names to ports.
 * ports_that_open probes the candidates first, then attaches what the system says of those that
 * opened: a stable name on Linux and Cygwin, a description on Windows. listed_under and typed_port
 * start from one name and do not probe it. Nothing is kept between calls.
 */
#include "link/port_list.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

#include "link/com_ports.h"
#include "link/serial_ports.h"

std::vector<ListedPort> ports_that_open(const PortPlaces& places)
{
    const std::vector<std::string> devices = serial_ports(port_candidates(places.os, places.devices), port_opens);
    if (places.os == OsKind::linux_or_cygwin) {
        return with_stable_names(devices, places.stable_names);
    }
    // macOS gets an empty map, so the lookup below leaves each description empty.
    const auto descriptions = places.os == OsKind::windows ? com_port_descriptions()
                                                           : std::map<std::string, std::string>{};
    std::vector<ListedPort> ports;
    for (const std::string& device : devices) {
        const auto description = descriptions.find(device);
        ports.push_back({device, device, description != descriptions.end() ? description->second : ""});
    }
    return ports;
}

std::vector<ListedPort> with_stable_names(const std::vector<std::string>& devices,
                                          const std::filesystem::path& stable_names)
{
    const auto by_device = stable_names_by_device(stable_names);
    std::vector<ListedPort> ports;
    for (const std::string& device : devices) {
        std::error_code error;
        // Links are resolved before the lookup. A device that vanished since its probe sets error
        // instead of throwing and stays listed under its own name.
        const auto stable = by_device.find(std::filesystem::canonical(device, error));
        ports.push_back({!error && stable != by_device.end() ? stable->second : device, device, {}});
    }
    return ports;
}

bool lists(const std::vector<ListedPort>& ports, const std::string& name)
{
    return std::ranges::any_of(ports, [&name](const ListedPort& port) {
        return port.name == name || port.device == name;
    });
}

ListedPort listed_under(const std::string& name, const PortPlaces& places)
{
    std::error_code error;
    const std::filesystem::path path(name);
    // Compares the spelling of the folder, not where it leads; a link that no longer resolves
    // falls through to the plain name.
    if (path.parent_path() == places.stable_names) {
        const std::filesystem::path device = std::filesystem::canonical(path, error);
        if (!error) {
            return {name, device.string(), {}};
        }
    }
    return {name, name, {}};
}

std::optional<std::string> typed_port(const std::string& text, const PortPlaces& places)
{
    if (places.os == OsKind::other || text.empty()) {
        return std::nullopt;
    }
    if (places.os == OsKind::windows) {
        const auto upper = [](std::string name) {
            std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::toupper(c); });
            return name;
        };
        for (const std::string& port : port_candidates(places.os, places.devices)) {
            // The registered spelling is returned, so com3 gives COM3 when that is registered.
            if (upper(port) == upper(text)) {
                return port;
            }
        }
        return std::nullopt;
    }
    std::filesystem::path path(text);
    // With the default folder, ttyS0 becomes /dev/ttyS0, while a text that names a folder is taken
    // as it stands.
    if (!path.has_parent_path()) {
        path = places.devices / path;
    }
    std::error_code error;
    if (!std::filesystem::is_character_file(path, error)) {
        return std::nullopt;
    }
    return path.string();
}
