/*
 * Reads and edits single values of an ini file, working on its raw lines where QSettings would
 * change the text. Reading and setting both load the whole file, then walk it with a flag that
 * tells whether the present line lies in the wanted section. They recognise headers and keys
 * through the same helpers, so the line that one reads is the line that the other replaces. An
 * edit is made in memory first and reaches the disk as a finished copy.
 */
#include "readings/ini_values.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "readings/private_files.h"

namespace {

std::string trimmed(const std::string& text)
{
    // The carriage return counts as blank because lines are split at the line feed alone, which
    // leaves one at the end of every line of a CRLF file.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Notepad may begin the file with a UTF-8 BOM, which QSettings skips too.
std::string without_bom(const std::string& line)
{
    return line.rfind("\xEF\xBB\xBF", 0) == 0 ? line.substr(3) : line;
}

// "[name]" gives name; any other line nothing.
std::optional<std::string> section_of(const std::string& line)
{
    const std::string text = trimmed(without_bom(line));
    // The size is tested first, since front and back need a text that is not empty.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return std::nullopt;
    }
    return trimmed(text.substr(1, text.size() - 2));
}

// "key = value" gives key; a comment or a line without = nothing.
std::optional<std::string> key_of(const std::string& line)
{
    const std::string text = trimmed(without_bom(line));
    const auto equals = text.find('=');
    if (text.empty() || text.front() == ';' || text.front() == '#' || equals == std::string::npos) {
        return std::nullopt;
    }
    return trimmed(text.substr(0, equals));
}

// Section and key names compare as QSettings compares them on Windows,
// where the file is mostly edited: without regard to case.
bool same_name(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::optional<std::vector<std::string>> read_lines(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // Reaching the end of the file also leaves the stream failed, so only bad tells a read error
    // from a normal end.
    if (in.bad()) {
        return std::nullopt;
    }
    return lines;
}

}  // namespace

QString ini_text(const QSettings& ini, const QString& key)
{
    const QVariant value = ini.value(key);
    const QString text =
        value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
    return text.trimmed();
}

std::optional<std::string> raw_ini_value(const std::filesystem::path& file, const std::string& section,
                                         const std::string& key)
{
    const auto lines = read_lines(file);
    if (!lines) {
        return std::nullopt;
    }
    bool inside = false;
    for (const std::string& line : *lines) {
        // A header with another name ends the section; the same name met again further down opens
        // it again.
        if (const auto name = section_of(line)) {
            inside = same_name(*name, section);
        } else if (const auto found = key_of(line); inside && found && same_name(*found, key)) {
            // Cut at the first equals sign, as key_of does, so the value may hold more of them: "k
            // = a=b" gives "a=b".
            std::string value = trimmed(line.substr(line.find('=') + 1));
            // The size test leaves a value that is one lone quote as it is, front and back then
            // being the same character.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return std::nullopt;
}

bool set_ini_value(const std::filesystem::path& file, const std::string& section, const std::string& key,
                   const std::string& value)
{
    std::error_code missing;
    std::vector<std::string> lines;
    if (std::filesystem::exists(file, missing)) {
        auto read = read_lines(file);
        if (!read) {
            return false;
        }
        lines = std::move(*read);
    }
    // A file edited on Windows keeps its CRLF line ends.
    const std::string end = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r' ? "\r" : "";
    const std::string entry = key + "=" + value + end;
    bool inside = false;
    // Where a missing key would go: just past the section's last line that is not blank, so that
    // blank lines before the next header stay below it. For the lines "[a]", "x=1", "", "[b]" and
    // section a, this ends as 2.
    std::optional<std::size_t> section_end;
    bool done = false;
    for (std::size_t at = 0; at < lines.size() && !done; ++at) {
        if (const auto name = section_of(lines[at])) {
            inside = same_name(*name, section);
            if (inside) {
                section_end = at + 1;
            }
        } else if (inside) {
            if (const auto found = key_of(lines[at]); found && same_name(*found, key)) {
                lines[at] = entry;
                done = true;
            } else if (!trimmed(lines[at]).empty()) {
                section_end = at + 1;
            }
        }
    }
    if (!done && section_end) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*section_end), entry);
    } else if (!done) {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lines.empty() && !trimmed(lines.back()).empty()) {
            lines.push_back(end);
        }
        lines.push_back("[" + section + "]" + end);
        lines.push_back(entry);
    }
    // Written beside it and renamed over it, so that a crash leaves the old
    // file or the new one, never half of one.
    const std::filesystem::path next = file.string() + ".new";
    {
        std::ofstream out(next, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) {
            out << line << '\n';
        }
        // Closed before the test, so that a failure to write out the last buffered bytes is seen
        // as well; the old file is still untouched then.
        out.close();
        if (!out) {
            return false;
        }
    }
    // Done before the rename, so that on POSIX the new content never stands under the final name
    // with wider permissions.
    make_private(next);
    std::error_code error;
    std::filesystem::rename(next, file, error);
    return !error;
}
