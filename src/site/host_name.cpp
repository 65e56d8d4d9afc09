/*
 * Asks the system for the name through the Windows or the POSIX call, each filling a fixed buffer.
 */
#include "site/host_name.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

std::string host_name()
{
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) {
        return {};
    }
    return std::string(name, size);
#else
    char name[256] = {};
    // One byte is held back from the call, so the zeroed array stays terminated even if a long
    // name is cut.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
#endif
}
