/*
 * Publishes the people as an immutable map behind a shared pointer. The mutex covers just the swap
 * or copy of that pointer; a lookup then searches its own snapshot unlocked, so a replace()
 * meanwhile neither changes nor frees the map it is using.
 */
#include "people/people_directory.h"

void PeopleDirectory::replace(People people)
{
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex is
    // released before the old map, held here after the swap, is let go.
    auto replacement = std::make_shared<const People>(std::move(people));
    const std::lock_guard lock(mutex_);
    // The old directory goes with its last reader, outside the lock.
    people_.swap(replacement);
}

std::shared_ptr<const People> PeopleDirectory::snapshot() const
{
    const std::lock_guard lock(mutex_);
    return people_;
}

std::optional<PersonIdentity> PeopleDirectory::find(const std::string& badge) const
{
    const std::shared_ptr<const People> people = snapshot();
    if (!people) {
        return std::nullopt;
    }
    const auto found = people->find(badge);
    if (found == people->end()) {
        return std::nullopt;
    }
    return found->second;
}

bool PeopleDirectory::in_use() const
{
    return snapshot() != nullptr;
}

std::size_t PeopleDirectory::size() const
{
    const std::shared_ptr<const People> people = snapshot();
    return people ? people->size() : 0;
}

PersonIdentity person_of_badge(const PeopleDirectory& directory, const std::string& badge,
                               const PersonIdentity& placeholders)
{
    std::optional<PersonIdentity> person = directory.find(badge);
    if (!person) {
        return {badge, placeholders.name, placeholders.contact};
    }
    if (person->contact.empty()) {
        person->contact = placeholders.contact;
    }
    return *person;
}
