#pragma once

#include <chrono>

enum class SocketWait { readable, writable };

// Waits at most `limit` for the socket; true once it is ready (or in error,
// which the next read or write then reports).
bool wait_for_socket(int socket, SocketWait wait, std::chrono::milliseconds limit);
