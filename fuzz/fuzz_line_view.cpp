// Any line: tokens, token, starts_with and chars stay inside it and agree
// with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "readings/line_view.h"

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

}  // namespace

// The first two bytes choose a character range; the rest is the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::size_t a = data[0];
    const std::size_t b = data[1];
    const std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::vector<std::string_view> pieces = tokens(line);
    std::string joined;
    for (std::size_t n = 0; n < pieces.size(); ++n) {
        // Each token(n) walks the line again: the first few and the last suffice.
        if (n < 16 || n + 1 == pieces.size()) {
            check(token(line, n) == pieces[n]);
        }
        joined += n == 0 ? "" : " ";
        joined += pieces[n];
    }
    check(joined == line);
    check(token(line, pieces.size()).empty());

    const std::string_view range = chars(line, a, b);
    check(range.size() <= line.size());
    if (!range.empty()) {
        check(range == line.substr(a, b - a + 1));
        check(starts_with(line.substr(a), range));
    }
    return 0;
}
