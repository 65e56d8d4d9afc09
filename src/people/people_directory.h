#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "readings/current_person.h"

// Badge text -> the person it names. A contact may be empty.
using People = std::unordered_map<std::string, PersonIdentity>;

// The people a badge can name, from the site or from a file. Filled on the
// thread that reads them and looked up on the GUI thread: a lookup sees the
// whole old directory or the whole new one, and costs one hash lookup.
class PeopleDirectory {
public:
    void replace(People people);
    std::optional<PersonIdentity> find(const std::string& badge) const;
    // True once a directory has been delivered, even an empty one: until
    // then the console has none, and takes no badges.
    bool in_use() const;
    std::size_t size() const;

private:
    std::shared_ptr<const People> snapshot() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const People> people_;  // guarded by mutex_; null until the first replace()
};

// Who a badge gives the next reading: the person the directory names, with
// the contact placeholder for an empty contact; for an unknown badge its own
// text as the employee id and the placeholders for the rest.
PersonIdentity person_of_badge(const PeopleDirectory& directory, const std::string& badge,
                               const PersonIdentity& placeholders);
