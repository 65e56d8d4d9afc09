#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "editions/edition_texts.h"

enum class ReadingStatus { low, normal, slight, high };

inline constexpr std::array<ReadingStatus, 4> all_statuses{
    ReadingStatus::low, ReadingStatus::normal, ReadingStatus::slight, ReadingStatus::high};

// The colour text stored in COLOR; it alone decides how a stored row is shown.
constexpr std::string_view status_colour(ReadingStatus status)
{
    switch (status) {
    case ReadingStatus::low: return "#ff7ff4";
    case ReadingStatus::normal: return "#58ff42";
    case ReadingStatus::slight: return "#fffc00";
    case ReadingStatus::high: return "#ff0000";
    }
    return {};
}

// Only the four exact colour texts name a class; anything else is not a reading we show.
constexpr std::optional<ReadingStatus> status_of_colour(std::string_view colour)
{
    for (ReadingStatus status : all_statuses) {
        if (status_colour(status) == colour) {
            return status;
        }
    }
    return std::nullopt;
}

constexpr std::string_view status_word(ReadingStatus status, const EditionTexts& texts)
{
    switch (status) {
    case ReadingStatus::low: return texts.status_low;
    case ReadingStatus::normal: return texts.status_normal;
    case ReadingStatus::slight: return texts.status_slight;
    case ReadingStatus::high: return texts.status_high;
    }
    return {};
}
