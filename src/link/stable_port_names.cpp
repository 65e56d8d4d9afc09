/*
 * Maps each device to the link that leads to it in two passes, gathering the folder's entries
 * first and resolving them afterwards.
 */
#include "link/stable_port_names.h"

#include <set>
#include <system_error>

std::map<std::filesystem::path, std::string> stable_names_by_device(const std::filesystem::path& folder)
{
    // Directory iteration has no specified order; sorting first makes the emplace below settle on
    // the same link every time.
    std::set<std::filesystem::path> links;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        links.insert(entry->path());
    }
    std::map<std::filesystem::path, std::string> names;
    for (const std::filesystem::path& link : links) {
        std::error_code unresolved;
        const std::filesystem::path device = std::filesystem::canonical(link, unresolved);
        if (!unresolved) {
            names.emplace(device, link.string());
        }
    }
    return names;
}
