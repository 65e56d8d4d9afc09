/*
 * Converts between values and the bytes on the serial line, without keeping state. A binary frame
 * is 0x55 0xAA, its total length, a command byte, the payload and a checksum over all that
 * precedes it. encode_write_config builds such a frame, and decode_frame checks one before reading
 * values from it. Network and URL commands are plain text ended by '|'.
 */
#include "link/protocol.h"

#include <cstddef>

namespace {

std::uint8_t byte_at(std::string_view bytes, std::size_t i)
{
    // char may be signed; without the cast 0xAA could turn negative and never match. The caller
    // keeps i within bytes.
    return static_cast<std::uint8_t>(bytes[i]);
}

// -1 when c is not a hex digit.
int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<char> code_byte(std::string_view code)
{
    if (code.size() != 2) return std::nullopt;
    const auto bytes = from_hex_text(code);
    if (!bytes) return std::nullopt;
    return bytes->front();
}

ConfigValues read_reply_values(std::string_view frame)
{
    // Low byte first: 0x7C then 0x01 gives 1 * 256 + 124 = 380. decode_frame calls this only for
    // nine-byte frames, so index 7 exists.
    const auto alarm = static_cast<std::uint16_t>(byte_at(frame, 7) * 256 + byte_at(frame, 6));
    return ConfigValues{byte_at(frame, 4), byte_at(frame, 5), alarm};
}

}  // namespace

std::uint8_t frame_checksum(std::string_view bytes)
{
    unsigned sum = 0;
    for (const char c : bytes) sum += static_cast<unsigned char>(c);
    // The first four bytes of READ_REQUEST add up to 0x105, of which 0x05 is kept, its last byte.
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::optional<std::string> encode_write_config(std::string_view unit_code,
                                               std::string_view mode_code,
                                               std::uint16_t alarm_tenths)
{
    const auto unit = code_byte(unit_code);
    const auto mode = code_byte(mode_code);
    if (!unit || !mode) return std::nullopt;

    std::string frame{"\x55\xAA\x09\x02", 4};
    frame += *unit;
    frame += *mode;
    frame += static_cast<char>(alarm_tenths & 0xFF);
    frame += static_cast<char>(alarm_tenths >> 8);
    // Added last, since it covers the eight bytes before it and completes the nine announced in
    // the header.
    frame += static_cast<char>(frame_checksum(frame));
    return frame;
}

bool is_frame_start(std::string_view line)
{
    return line.size() >= 2 && byte_at(line, 0) == 0x55 && byte_at(line, 1) == 0xAA;
}

DecodedFrame decode_frame(std::string_view line)
{
    if (!is_frame_start(line) || line.size() < 3) return NoFrame{};
    const std::size_t length = byte_at(line, 2);
    // The minimum of 4 keeps the command byte within the frame; a line shorter than its announced
    // length gives NoFrame.
    if (length < 4 || line.size() < length) return NoFrame{};
    const auto frame = line.substr(0, length);
    if (frame_checksum(frame.substr(0, length - 1)) != byte_at(frame, length - 1)) return NoFrame{};

    const std::uint8_t command = byte_at(frame, 3);
    if (length == 6 && command == 0x02) return WriteAck{byte_at(frame, 4)};
    if (length == 9) {
        if (command == 0x01) return NineByteFrame{command, read_reply_values(frame)};
        return NineByteFrame{command, std::nullopt};
    }
    return OtherFrame{};
}

std::string alarm_text(std::uint16_t alarm_tenths)
{
    // A value of 5 gives "0.5": the quotient supplies the leading zero.
    return std::to_string(alarm_tenths / 10) + '.' + static_cast<char>('0' + alarm_tenths % 10);
}

std::string encode_credentials(std::string_view network_name, std::string_view password)
{
    std::string text{"S:"};
    text += network_name;
    text += ",P:";
    text += password;
    text += '|';
    return text;
}

std::string encode_url(std::string_view url)
{
    std::string text{"URL:"};
    text += url;
    text += '|';
    return text;
}

std::string to_hex_text(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// One bad digit rejects the whole text, while an empty text gives an empty byte string, not
// nullopt.
std::optional<std::string> from_hex_text(std::string_view text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hex_digit_value(text[i]);
        const int low = hex_digit_value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}
