#pragma once

#include <memory>
#include <string>
#include <vector>

#include "site/connection_options.h"

// Server names looked up on a thread of their own, so that the thread that
// asks never waits on the resolver, however slow it is. Asked from one
// thread; dropping a lookup before it is done leaves its thread to end by
// itself, its answer unread.
class HostLookup {
public:
    explicit HostLookup(std::vector<std::string> names);

    bool done() const;
    // Once done: each name that found addresses, with them.
    LookedUp addresses() const;
    // Once done: why the first name that found none did not, else empty.
    std::string error() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
