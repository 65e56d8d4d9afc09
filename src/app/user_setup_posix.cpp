/*
 * Leaves start-up to go on: an empty result means no exit status.
 */
#include "app/user_setup.h"

std::optional<int> prepare_user_setup()
{
    return std::nullopt;
}
