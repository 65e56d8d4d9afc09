#include "people/windows_1252.h"

#include <array>
#include <cstdint>

namespace {

// 0x80 to 0x9F; 0 where the code page defines no character. Every other
// byte is the Unicode character of its own value, as in Latin-1. Written
// out here because Qt without ICU (the Windows build) has no such codec.
constexpr std::array<char16_t, 32> high_controls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

void append_utf8(std::string& out, char16_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::optional<std::string> utf8_of_windows_1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char byte : text) {
        const auto value = static_cast<std::uint8_t>(byte);
        char16_t c = value;
        if (value >= 0x80 && value <= 0x9F) {
            c = high_controls[value - 0x80];
            if (c == 0) {
                return std::nullopt;
            }
        }
        append_utf8(out, c);
    }
    return out;
}
