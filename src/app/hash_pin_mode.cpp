#include "app/hash_pin_mode.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <QStringDecoder>

#include "supervisor/pin_hash.h"

namespace {

const std::string utf8_bom = "\xEF\xBB\xBF";
const std::string utf16le_bom = "\xFF\xFE";
const std::string utf16be_bom = "\xFE\xFF";

// Far more than any PIN: a file that is no PIN is not read to its end.
constexpr std::size_t longest_line = 4096;

bool starts_with(const std::string& bytes, const std::string& prefix)
{
    return bytes.rfind(prefix, 0) == 0;
}

// PowerShell 5's ">" writes UTF-16 with its BOM. Its line ends at the unit
// 0x000A, whose byte 0x0A also occurs inside other characters.
bool ends_line(const std::string& bytes)
{
    const std::size_t size = bytes.size();
    if (starts_with(bytes, utf16le_bom)) {
        return size % 2 == 0 && bytes[size - 2] == '\n' && bytes[size - 1] == '\0';
    }
    if (starts_with(bytes, utf16be_bom)) {
        return size % 2 == 0 && bytes[size - 2] == '\0' && bytes[size - 1] == '\n';
    }
    return bytes.back() == '\n';
}

// Read byte by byte, so that a PIN typed at a terminal ends with its Enter.
std::string first_line(std::istream& in)
{
    std::string bytes;
    for (char byte = 0; bytes.size() < longest_line && in.get(byte);) {
        bytes += byte;
        if (ends_line(bytes)) {
            break;
        }
    }
    return bytes;
}

// Units in the given byte order; nothing for an odd byte or a surrogate
// without its pair, which Qt's decoder lets through.
std::optional<QString> from_utf16(std::string_view bytes, bool big_endian)
{
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    std::u16string units;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        units += static_cast<char16_t>(big_endian ? first << 8 | second : second << 8 | first);
    }
    QString text = QString::fromStdU16String(units);
    if (!text.isValidUtf16()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> decoded(const std::string& bytes)
{
    if (starts_with(bytes, utf16le_bom) || starts_with(bytes, utf16be_bom)) {
        return from_utf16(std::string_view(bytes).substr(2), starts_with(bytes, utf16be_bom));
    }
    const std::size_t bom = starts_with(bytes, utf8_bom) ? utf8_bom.size() : 0;
    QStringDecoder decoder(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes).sliced(static_cast<qsizetype>(bom)));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// The PIN as typed on the first line, in UTF-8 as the PIN dialog hands it
// on: the line's end and trailing blanks are no part of it (cmd's "echo
// 123456 > pin.txt" writes "123456 "). A PIN nobody can type would lock out
// every entry, Exit included, so a line that cannot be one is refused.
std::optional<std::string> pin_of_line(const std::string& bytes, std::string& refusal)
{
    const std::optional<QString> text = decoded(bytes);
    if (!text) {
        refusal = "the PIN is neither UTF-8 nor UTF-16 with its byte order mark: save it as UTF-8";
        return std::nullopt;
    }
    QString line = text->section(QLatin1Char('\n'), 0, 0);
    while (line.endsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char('\t')) || line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    for (const QChar character : line) {
        if (character.category() == QChar::Other_Control) {
            refusal = "the PIN holds a character nobody types (UTF-16 without its byte order mark?): "
                      "save it as UTF-8";
            return std::nullopt;
        }
    }
    return line.toStdString();
}

}  // namespace

int run_hash_pin(std::istream& in)
{
    std::string refusal;
    const std::optional<std::string> pin = pin_of_line(first_line(in), refusal);
    if (!pin) {
        std::cerr << "Kelvaro: " << refusal << '\n';
        return 2;
    }
    if (!pin_long_enough(*pin)) {
        std::cerr << "Kelvaro: a PIN has at least " << minimum_pin_length << " digits or characters\n";
        return 2;
    }
    try {
        std::cout << hash_pin(*pin) << std::endl;
    } catch (const PinHashError& error) {
        std::cerr << "Kelvaro: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
