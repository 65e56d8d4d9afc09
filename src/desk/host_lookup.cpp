/*
 * Resolves host names on a background thread while the owner polls done(), then reads the
 * addresses and the error. Both sides share one mutex-guarded block, filled in one step after the
 * last name, so a poll never waits on the resolver.
 */
#include "desk/host_lookup.h"

#include <mutex>
#include <thread>

#include "site/address_lookup.h"

struct HostLookup::Shared {
    mutable std::mutex mutex;
    bool done = false;
    LookedUp addresses;
    std::string error;
};

// The thread holds its own reference to the shared block, which therefore outlives a HostLookup
// dropped mid-lookup.
HostLookup::HostLookup(std::vector<std::string> names) : shared_(std::make_shared<Shared>())
{
    // Detached: a resolver that hangs must not hold up whoever drops the lookup.
    std::thread([shared = shared_, names = std::move(names)] {
        LookedUp addresses;
        std::string first_error;
        for (const std::string& name : names) {
            std::string error;
            std::vector<std::string> found = look_up_addresses(name, error);
            if (found.empty()) {
                // A failed name gets no entry in addresses; of several failures, the first
                // non-empty error is kept.
                first_error = first_error.empty() ? error : first_error;
            } else {
                addresses[name] = std::move(found);
            }
        }
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->addresses = std::move(addresses);
        shared->error = std::move(first_error);
        shared->done = true;
    }).detach();
}

bool HostLookup::done() const
{
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->done;
}

LookedUp HostLookup::addresses() const
{
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->addresses;
}

std::string HostLookup::error() const
{
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->error;
}
