#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Everything that crosses the serial line. Byte strings are std::string, one
// char per byte. Every operation is pure and total.

inline constexpr std::string_view READ_REQUEST{"\x55\xAA\x05\x01\x05", 5};
inline constexpr std::string_view SCAN_REQUEST{"WS"};
inline constexpr std::string_view RM_REQUEST{"RM"};

std::uint8_t frame_checksum(std::string_view bytes);

// The write-configuration request. unit_code and mode_code are two-hex-digit
// texts ("00", "01", "02"); empty when either is not one.
std::optional<std::string> encode_write_config(std::string_view unit_code,
                                               std::string_view mode_code,
                                               std::uint16_t alarm_tenths);

struct NoFrame {
    bool operator==(const NoFrame&) const = default;
};
struct WriteAck {
    std::uint8_t result;
    bool operator==(const WriteAck&) const = default;
};
struct ConfigValues {
    std::uint8_t unit;
    std::uint8_t mode;
    std::uint16_t alarm_tenths;
    bool operator==(const ConfigValues&) const = default;
};
struct NineByteFrame {
    std::uint8_t command;
    std::optional<ConfigValues> config;  // only for command 0x01, a read reply
    bool operator==(const NineByteFrame&) const = default;
};
struct OtherFrame {
    bool operator==(const OtherFrame&) const = default;
};
using DecodedFrame = std::variant<NoFrame, WriteAck, NineByteFrame, OtherFrame>;

bool is_frame_start(std::string_view line);
// Decodes the frame at the start of a line; bytes after the frame's length are ignored.
DecodedFrame decode_frame(std::string_view line);

// The alarm value as shown: tenths written with one decimal place (380 gives "38.0").
std::string alarm_text(std::uint16_t alarm_tenths);

// UTF-8 texts, sent exactly as typed.
std::string encode_credentials(std::string_view network_name, std::string_view password);
std::string encode_url(std::string_view url);

// Commands wait in the pending slot as hexadecimal text, two digits per byte.
std::string to_hex_text(std::string_view bytes);
// Upper or lower case digits; empty when the text is not whole hex pairs.
std::optional<std::string> from_hex_text(std::string_view text);
