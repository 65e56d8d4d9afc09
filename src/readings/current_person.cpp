#include "readings/current_person.h"

CurrentPerson::CurrentPerson(const EditionTexts& texts) : texts_(texts)
{
    reset_to_placeholders();
}

void CurrentPerson::reset_to_placeholders()
{
    std::lock_guard lock(mutex_);
    identity_ = {std::string(texts_.new_reading_id), std::string(texts_.new_reading_name),
                 std::string(texts_.new_reading_contact)};
}

CurrentPerson::Identity CurrentPerson::identity() const
{
    std::lock_guard lock(mutex_);
    return identity_;
}
