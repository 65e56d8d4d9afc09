#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text as Windows-1252 writes it (Excel's "CSV" on a Spanish or other
// Western European Windows), in UTF-8. Nothing for text with one of the
// five bytes the code page leaves undefined: no Windows program writes it.
std::optional<std::string> utf8_of_windows_1252(std::string_view text);
