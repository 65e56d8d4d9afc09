#pragma once

#include <mutex>
#include <string>

#include "editions/edition_texts.h"

// The identity texts stored with every new reading. Real identities enter a
// row only through the record edit dialog, so these only ever go back to the
// edition's placeholders.
class IdentityPlaceholders {
public:
    struct Identity {
        std::string employee_id;
        std::string name;
        std::string contact;
    };

    explicit IdentityPlaceholders(const EditionTexts& texts);

    void reset_to_placeholders();
    Identity identity() const;

private:
    const EditionTexts& texts_;
    mutable std::mutex mutex_;
    Identity identity_;
};
