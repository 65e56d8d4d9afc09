#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "people/people_directory.h"
#include "people/repeating_thread.h"

// The people file of a console without a site: read at once, then read
// again whenever it changes (looked at every two seconds), on a thread of
// its own. Each reading costs one line on log: how many people, how many
// rows were skipped and the first of them, never a row's content. A file
// that cannot be read keeps the people read before; when there were none,
// every badge is unknown. The file is made its owner's alone.
class PeopleFileWatch {
public:
    PeopleFileWatch(std::filesystem::path file, PeopleDirectory& directory, std::ostream& log);

private:
    struct Stamp {
        std::filesystem::file_time_type written;
        std::uintmax_t size;
        bool operator==(const Stamp&) const = default;
    };
    void look();

    const std::filesystem::path file_;
    PeopleDirectory& directory_;
    std::ostream& log_;
    std::optional<Stamp> read_;     // watch thread only
    bool failure_told_ = false;     // watch thread only
    RepeatingThread thread_;        // last: it starts once the rest is in place
};
