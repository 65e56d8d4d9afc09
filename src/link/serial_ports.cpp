#include "link/serial_ports.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Enough that a few ports that are slow to fail leave threads for the rest.
constexpr std::size_t max_parallel_probes = 8;

}  // namespace

// Each probe runs on a thread of its own, so that a port that takes seconds
// to fail an open (a Bluetooth one on Windows) holds up no other port's
// probe. Qt's threads: a probe that opens a Qt port needs an event dispatcher.
std::vector<std::string> serial_ports(const std::vector<std::string>& candidates,
                                      const std::function<bool(const std::string&)>& opens)
{
    std::vector<char> opened(candidates.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto probe_the_rest = [&] {
        for (std::size_t index = next++; index < candidates.size(); index = next++) {
            opened[index] = opens(candidates[index]) ? 1 : 0;
        }
    };
    std::vector<std::unique_ptr<QThread>> probes;
    for (std::size_t count = std::min(candidates.size(), max_parallel_probes); probes.size() < count;) {
        probes.emplace_back(QThread::create(probe_the_rest))->start();
    }
    for (const auto& probe : probes) {
        probe->wait();
    }
    std::vector<std::string> names;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        if (opened[index] != 0) {
            names.push_back(candidates[index]);
        }
    }
    return names;
}
