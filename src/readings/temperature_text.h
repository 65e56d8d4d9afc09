#pragma once

#include <optional>
#include <string>
#include <string_view>

// The at most four characters shown and stored for a temperature x in degrees Celsius.
// Celsius: x rounded to one decimal (exact halves to even). Fahrenheit: x * 1.8 + 32
// in its shortest round-trip form, with a decimal point, cut without rounding.
std::string celsius_text(double x);
std::string fahrenheit_text(double x);

// A plain decimal: optional sign, digits, optionally a point followed by digits.
// Anything else (exponents, "inf", blanks, a bare point) is not a number.
std::optional<double> parse_plain_decimal(std::string_view text);
