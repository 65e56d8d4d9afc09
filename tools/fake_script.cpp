/*
 * Turns script text into the list of steps that the player carries out. parse_script() reads line
 * by line, drops blanks and comments, and hands the rest to parse_line(), which picks the step
 * kind by the first word and leaves the argument to parse_hex() or parse_millis(). Those report
 * malformed input by returning false, and only parse_script() turns that into an exception, as it
 * knows the line number.
 */
#include "fake_script.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parse_hex(std::string_view text, std::string& bytes)
{
    // Spaces are dropped before pairing, so "1 23 4" yields the bytes 12 34, while "1B 4" has
    // three digits and is refused.
    std::string digits;
    for (char c : text) {
        if (c == ' ')
            continue;
        if (hex_digit(c) < 0)
            return false;
        digits += c;
    }
    if (digits.empty() || digits.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes += static_cast<char>(hex_digit(digits[i]) * 16 + hex_digit(digits[i + 1]));
    return true;
}

bool parse_millis(std::string_view text, std::chrono::milliseconds& time)
{
    long long ms = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // The end check refuses trailing text such as "100ms"; an empty or overflowing number already
    // sets error.
    if (error != std::errc{} || end != text.data() + text.size() || ms < 0)
        return false;
    time = std::chrono::milliseconds(ms);
    return true;
}

// Fills step from one non-empty, non-comment line; false when malformed.
bool parse_line(std::string_view line, ScriptStep& step)
{
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    // Only the first space separates, so further spaces belong to the text an expect looks for.
    const std::string_view argument = space == std::string_view::npos ? "" : line.substr(space + 1);

    if (word == "wait") {
        step.kind = ScriptStep::Kind::wait;
        return parse_millis(argument, step.time);
    }
    if (word == "timeout") {
        step.kind = ScriptStep::Kind::set_timeout;
        return parse_millis(argument, step.time);
    }
    if (word == "hex") {
        step.kind = ScriptStep::Kind::send;
        return parse_hex(argument, step.bytes);
    }
    if (word == "expect-hex") {
        step.kind = ScriptStep::Kind::expect;
        return parse_hex(argument, step.bytes);
    }
    if (word == "expect") {
        step.kind = ScriptStep::Kind::expect;
        step.bytes = argument;
        return !argument.empty();
    }
    // A misspelt directive also lands here and is sent as text.
    step.kind = ScriptStep::Kind::send;
    step.bytes = std::string(line) + "\r\n";
    return true;
}

}  // namespace

std::vector<ScriptStep> parse_script(std::istream& in)
{
    std::vector<ScriptStep> steps;
    std::string line;
    // Skipped lines are counted too, so the number matches the script file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        ScriptStep step{ScriptStep::Kind::send, {}, {}, number, line};
        if (!parse_line(line, step))
            throw std::runtime_error("line " + std::to_string(number) + ": cannot read \"" + line + "\"");
        steps.push_back(std::move(step));
    }
    return steps;
}
