/*
 * Carries WrongPins over a restart as up to two lines of text, each a key and a whole number.
 * Reading goes line by line and skips what it does not know, so a damaged line costs only its own
 * value. Writing goes through a second file that is renamed into place at the end.
 */
#include "supervisor/wrong_pins_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>

#include "readings/private_files.h"

namespace {

const std::string count_key = "wrong_pins=";
const std::string until_key = "refused_until=";

// True only when the rest of the line after key is one number: "wrong_pins=3" gives 3,
// "wrong_pins=3x" is false. number may be changed even then, so use it only on true.
template <typename Number>
bool number_after(const std::string& line, const std::string& key, Number& number)
{
    if (line.rfind(key, 0) != 0) {
        return false;
    }
    const char* first = line.data() + key.size();
    const char* last = line.data() + line.size();
    while (last > first && (last[-1] == '\r' || last[-1] == ' ')) {
        --last;
    }
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc() && end == last;
}

}  // namespace

WrongPins read_wrong_pins(const std::filesystem::path& file, PinLock::Time now)
{
    WrongPins wrong;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        int count = 0;
        long long seconds = 0;
        if (number_after(line, count_key, count)) {
            wrong.in_a_row = std::max(0, count);
        } else if (number_after(line, until_key, seconds)) {
            wrong.refused_until = std::min(PinLock::Time(std::chrono::seconds(seconds)), now + PinLock::refusal);
        }
    }
    return wrong;
}

bool keep_wrong_pins(const std::filesystem::path& file, const WrongPins& wrong)
{
    std::error_code error;
    if (wrong == WrongPins{}) {
        // Removing a file that is not there sets no error, so having nothing to forget counts as
        // success.
        std::filesystem::remove(file, error);
        return !error;
    }
    // Written beside it and renamed over it: a crash leaves one whole file.
    const std::filesystem::path next = file.string() + ".new";
    // A file left by a run that ended before its rename goes first.
    std::filesystem::remove(next, error);
    try {
        create_private_file(next);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        out << count_key << wrong.in_a_row << '\n';
        if (wrong.refused_until) {
            // Rounded up, so that a restart never shortens the wait.
            out << until_key
                << std::chrono::ceil<std::chrono::seconds>(wrong.refused_until->time_since_epoch()).count() << '\n';
        }
        // Closed before the check, as the last bytes are written only then and a full disk may
        // show up no earlier.
        out.close();
        if (!out) {
            return false;
        }
    }
    std::filesystem::rename(next, file, error);
    return !error;
}
