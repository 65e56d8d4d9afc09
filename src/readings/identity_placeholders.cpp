/*
 * Keeps one set of three identity texts behind a mutex, filled from the edition's texts at
 * construction, and hands out whole copies, so a caller never sees a half-done reset.
 */
#include "readings/identity_placeholders.h"

IdentityPlaceholders::IdentityPlaceholders(const EditionTexts& texts) : texts_(texts)
{
    reset_to_placeholders();
}

void IdentityPlaceholders::reset_to_placeholders()
{
    std::lock_guard lock(mutex_);
    identity_ = {std::string(texts_.new_reading_id), std::string(texts_.new_reading_name),
                 std::string(texts_.new_reading_contact)};
}

IdentityPlaceholders::Identity IdentityPlaceholders::identity() const
{
    std::lock_guard lock(mutex_);
    return identity_;
}
