#include "link/port_candidates.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "link/com_ports.h"

namespace {

bool is_ascii_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_unix_serial_name(std::string_view name)
{
    return name.size() > 3 && name.substr(0, 3) == "tty" && is_ascii_letter(name[3]);
}

bool is_macos_serial_name(std::string_view name)
{
    return name.substr(0, 4) == "tty.";
}

// Entries of the folder whose name passes the test, in the order the listing
// gives them. A listing that fails gives what was read so far: the port
// dialog must open even when the folder cannot be read.
template <typename NameTest>
std::vector<std::string> folder_entries(const std::filesystem::path& folder, NameTest matches)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (matches(entry->path().filename().string())) {
            names.push_back(entry->path().string());
        }
    }
    return names;
}

}  // namespace

OsKind current_os()
{
#if defined(_WIN32)
    return OsKind::windows;
#elif defined(__CYGWIN__) || defined(__linux__)
    return OsKind::linux_or_cygwin;
#elif defined(__APPLE__)
    return OsKind::macos;
#else
    return OsKind::other;
#endif
}

std::vector<std::string> port_candidates(OsKind os)
{
    return port_candidates(os, "/dev");
}

std::vector<std::string> port_candidates(OsKind os, const std::filesystem::path& device_folder)
{
    switch (os) {
    case OsKind::windows:
        return registered_com_ports();
    case OsKind::linux_or_cygwin:
        return folder_entries(device_folder, is_unix_serial_name);
    case OsKind::macos:
        return folder_entries(device_folder, is_macos_serial_name);
    case OsKind::other:
        break;
    }
    throw UnsupportedPlatform();
}
