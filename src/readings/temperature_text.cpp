/*
 * Writes temperatures as short texts and reads decimal texts back strictly. Both formatters print
 * with std::to_chars, which ignores the locale, and share one cut to four characters. The parser
 * checks the whole shape of the text first and leaves only the conversion to std::from_chars.
 */
#include "readings/temperature_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace {

// Room for any double written out in fixed notation (up to 309 integer digits).
using NumberBuffer = std::array<char, 400>;

constexpr std::size_t text_length = 4;

// Cuts without rounding, so a three-digit value loses its decimal: "100.4" becomes "100.", point
// included.
std::string first_four(std::string text)
{
    if (text.size() > text_length) {
        text.resize(text_length);
    }
    return text;
}

bool is_digit(char c)
{
    // std::isdigit is undefined for negative values, which a plain char may hold; hence the cast.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Skips a run of digits; returns where it ends.
std::string_view::size_type skip_digits(std::string_view text, std::string_view::size_type at)
{
    while (at < text.size() && is_digit(text[at])) {
        ++at;
    }
    return at;
}

bool is_plain_decimal(std::string_view text)
{
    std::string_view::size_type at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    const auto integer_end = skip_digits(text, at);
    if (integer_end == at) {
        return false;
    }
    at = integer_end;
    if (at < text.size() && text[at] == '.') {
        const auto fraction_end = skip_digits(text, at + 1);
        if (fraction_end == at + 1) {
            return false;
        }
        at = fraction_end;
    }
    return at == text.size();
}

}  // namespace

std::string celsius_text(double x)
{
    NumberBuffer buffer;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, 1);
    return first_four(std::string(buffer.data(), result.ptr));
}

std::string fahrenheit_text(double x)
{
    const double y = x * 1.8 + 32;
    NumberBuffer buffer;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), y, std::chars_format::fixed);
    std::string text(buffer.data(), result.ptr);
    // The shortest form of a whole number has no point: x = 0 gives "32", made "32.0" here.
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return first_four(std::move(text));
}

std::optional<double> parse_plain_decimal(std::string_view text)
{
    // An empty text stops here, so front() below has a character to look at.
    if (!is_plain_decimal(text)) {
        return std::nullopt;
    }
    // from_chars takes no '+'; the sign was checked above.
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Digits of the right shape can still be too large for a double; they give nothing.
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}
