/*
 * Resolves a server name into distinct numeric addresses through getaddrinfo, after starting
 * Winsock where the platform needs it. A failure returns an empty list and sets error; a success
 * leaves error as it was.
 */
#include "site/address_lookup.h"

#include <algorithm>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace {

#ifdef _WIN32
// Winsock answers nothing until started once in the process.
bool resolver_ready()
{
    // A static local is initialised once even with several threads calling. A failed start is
    // remembered too, so later lookups are refused as well.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
bool resolver_ready()
{
    return true;
}
#endif

}  // namespace

std::vector<std::string> look_up_addresses(const std::string& name, std::string& error)
{
    std::vector<std::string> addresses;
    if (!resolver_ready()) {
        error = "no resolver";
        return addresses;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, the resolver may list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (status != 0) {
        error = name + ": " + gai_strerror(status);
        return addresses;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST] = {};
        // NI_NUMERICHOST formats the address without a reverse lookup. An entry that cannot be
        // formatted is skipped.
        if (getnameinfo(entry->ai_addr, static_cast<socklen_t>(entry->ai_addrlen), text, sizeof text, nullptr, 0,
                        NI_NUMERICHOST)
                == 0
            && std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.emplace_back(text);
        }
    }
    freeaddrinfo(found);
    if (addresses.empty()) {
        error = name + ": no address";
    }
    return addresses;
}
