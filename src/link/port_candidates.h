#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

enum class OsKind { windows, linux_or_cygwin, macos, other };

OsKind current_os();

// Names worth probing, in probe order. Windows: the COM ports it has
// registered, by number (com_ports.h), so that no name is opened blind;
// Linux and Cygwin: /dev/tty[A-Za-z]*, macOS: /dev/tty.*, both in directory
// order; a device folder that cannot be listed gives no names. Any other
// system: throws UnsupportedPlatform ("Unsupported platform").
std::vector<std::string> port_candidates(OsKind os);
std::vector<std::string> port_candidates(OsKind os, const std::filesystem::path& device_folder);

class UnsupportedPlatform : public std::runtime_error {
public:
    UnsupportedPlatform() : std::runtime_error("Unsupported platform") {}
};
