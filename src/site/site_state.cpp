/*
 * Turns a SiteState into what can be shown of it: a short text, and the clock offset when it is
 * large enough to matter.
 */
#include "site/site_state.h"

std::string site_state_text(const SiteState& state)
{
    std::string text;
    switch (state.link) {
    case SiteState::Link::working:
        text = std::to_string(state.waiting);
        break;
    case SiteState::Link::unreachable:
        text = "server unreachable, " + std::to_string(state.waiting) + " waiting";
        break;
    case SiteState::Link::store_unreadable:
        text = "local store unreadable";
        break;
    case SiteState::Link::failing:
        text = "forwarding failed, " + std::to_string(state.waiting) + " waiting";
        break;
    }
    // While the link works, refusals replace the waiting count; in the other states they follow
    // the text, as in "server unreachable, 3 waiting; 1 reading refused: permission denied".
    if (state.refused > 0) {
        const std::string refused = std::to_string(state.refused)
                                    + (state.refused == 1 ? " reading refused: " : " readings refused: ")
                                    + state.refusal;
        text = state.link == SiteState::Link::working ? refused : text + "; " + refused;
    }
    return text;
}

std::optional<std::chrono::seconds> clock_off(const SiteState& state)
{
    // Either direction counts and the sign is kept: -121 s is returned, exactly 120 s is not.
    if (!state.clock_offset || std::chrono::abs(*state.clock_offset) <= clock_tolerance) {
        return std::nullopt;
    }
    return state.clock_offset;
}
