#pragma once

#include <filesystem>
#include <map>
#include <string>

// Linux gives each serial device a name of its own that does not change when
// devices are plugged in another order: a link in /dev/serial/by-id named
// after the adapter, leading to whichever /dev/tty* it got this time.
inline const std::filesystem::path stable_port_folder = "/dev/serial/by-id";

// The links of the folder by the device each leads to, both as full paths,
// the device with every link resolved. A missing or unreadable folder, or a
// dangling link, gives nothing; of two links to one device the first in name
// order is kept.
std::map<std::filesystem::path, std::string> stable_names_by_device(const std::filesystem::path& folder);
