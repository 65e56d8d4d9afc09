#pragma once

#include <chrono>

// Names ending so take slow_resolver_delay to look up, in a program linked
// with slow_resolver.cpp, and stand for localhost.
inline constexpr const char* slow_domain = ".slow.test";
inline constexpr std::chrono::seconds slow_resolver_delay{3};
