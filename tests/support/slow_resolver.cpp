// A resolver that takes its time over names under slow.test, as one whose
// DNS server drops packets does, then answers them as localhost; every other
// name as the system does. Linked into a test program (with its symbols
// exported), it stands in for the C library's getaddrinfo for every library
// the program loads, libpq's and the program's own code alike.
#include <dlfcn.h>
#include <netdb.h>

#include <string_view>
#include <thread>

#include "slow_resolver.h"

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** found)
{
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const std::string_view name = node != nullptr ? node : "";
    if (name.ends_with(slow_domain)) {
        std::this_thread::sleep_for(slow_resolver_delay);
        return real("localhost", service, hints, found);
    }
    return real(node, service, hints, found);
}
