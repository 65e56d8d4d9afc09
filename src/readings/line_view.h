#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// A received line: the bytes up to and including its line feed, one character
// per byte. Every operation is total and never reads past the line's end.

// The pieces between single spaces, numbered from 0; two spaces give an empty
// token and the terminator stays on the last one.
std::vector<std::string_view> tokens(std::string_view line);

// Token n, or an empty view when the line has fewer tokens.
std::string_view token(std::string_view line, std::size_t n);

bool starts_with(std::string_view line, std::string_view prefix);

// Characters a to b, both included; shorter (or empty) where the line ends first.
std::string_view chars(std::string_view line, std::size_t a, std::size_t b);
