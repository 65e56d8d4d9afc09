#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "link/port_candidates.h"
#include "link/stable_port_names.h"

// A port as the console offers it: under its stable name where the system
// gives one, so that a remembered port is the same device after a restart;
// device is the name the system gives it now (the same as name when it has
// no stable name, as a pseudo-terminal or a Windows COM port); description
// is what the system calls the device behind it, where it says (Windows).
struct ListedPort {
    std::string name;
    std::string device;
    std::string description;

    bool operator==(const ListedPort&) const = default;
};

// Where discovery looks; start-up takes the defaults, tests their own folders.
struct PortPlaces {
    OsKind os = current_os();
    std::filesystem::path devices = "/dev";
    std::filesystem::path stable_names = stable_port_folder;
};

// The ports that open now, in candidate order. Slow work: every candidate is
// opened for a moment, so call it off the GUI thread (PortWatcher does).
// Throws UnsupportedPlatform.
std::vector<ListedPort> ports_that_open(const PortPlaces& places);

// The devices given under their stable names where the folder has one.
std::vector<ListedPort> with_stable_names(const std::vector<std::string>& devices,
                                          const std::filesystem::path& stable_names);

// A port known by name only, such as one this console holds: a stable name
// of the places' folder with the device it leads to now, any other name as it is.
ListedPort listed_under(const std::string& name, const PortPlaces& places);

// True when a port of the list goes by that name, or is that device: a port
// remembered by its device name before it had a stable name is still found.
bool lists(const std::vector<ListedPort>& ports, const std::string& name);

// A port's name as the operator typed it, as the link opens it: on Windows
// one of its registered ports, whatever the letters' case; elsewhere a
// character device, a bare name looked for in the devices folder. Nothing
// when it names no port.
std::optional<std::string> typed_port(const std::string& text, const PortPlaces& places);
