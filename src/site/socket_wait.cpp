/*
 * Blocks on one socket through the platform's poll call, for one kind of event and up to a limit.
 */
#include "site/socket_wait.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

bool wait_for_socket(int socket, SocketWait wait, std::chrono::milliseconds limit)
{
    const short events = wait == SocketWait::readable ? POLLIN : POLLOUT;
#ifdef _WIN32
    WSAPOLLFD entry{static_cast<SOCKET>(socket), events, 0};
    return WSAPoll(&entry, 1, static_cast<INT>(limit.count())) > 0;
#else
    pollfd entry{socket, events, 0};
    // A timeout gives 0 and a call interrupted by a signal -1; both come out as false.
    return poll(&entry, 1, static_cast<int>(limit.count())) > 0;
#endif
}
