/*
 * Cuts pieces out of a line without copying: the results are views into the caller's bytes, usable
 * only as long as those bytes live.
 */
#include "readings/line_view.h"

#include <algorithm>

std::vector<std::string_view> tokens(std::string_view line)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto space = line.find(' ');
        // Without a further space the count is npos, which takes the whole rest; an empty line
        // thus gives one empty token.
        pieces.push_back(line.substr(0, space));
        if (space == std::string_view::npos) return pieces;
        line.remove_prefix(space + 1);
    }
}

std::string_view token(std::string_view line, std::size_t n)
{
    for (; n > 0; --n) {
        const auto space = line.find(' ');
        if (space == std::string_view::npos) return {};
        line.remove_prefix(space + 1);
    }
    return line.substr(0, line.find(' '));
}

bool starts_with(std::string_view line, std::string_view prefix)
{
    return line.starts_with(prefix);
}

std::string_view chars(std::string_view line, std::size_t a, std::size_t b)
{
    if (a > b || a >= line.size()) return {};
    // Written so that b near SIZE_MAX cannot wrap the count.
    const std::size_t last = std::min(b, line.size() - 1);
    return line.substr(a, last - a + 1);
}
