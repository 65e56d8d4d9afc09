// Any line from the scanner: decoding never reads past it, and a frame it
// accepts stops being accepted when its checksum byte changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "link/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const DecodedFrame frame = decode_frame(line);

    if (!std::holds_alternative<NoFrame>(frame)) {
        if (!is_frame_start(line)) {
            std::abort();
        }
        const auto length = static_cast<unsigned char>(line[2]);
        std::string broken = line;
        broken[length - 1u] = static_cast<char>(broken[length - 1u] + 1);
        if (!std::holds_alternative<NoFrame>(decode_frame(broken))) {
            std::abort();
        }
    }
    if (const auto* nine = std::get_if<NineByteFrame>(&frame); nine && nine->config) {
        (void)alarm_text(nine->config->alarm_tenths);
    }

    // Commands wait in the pending slot as hex text and must come back unchanged.
    if (from_hex_text(to_hex_text(line)) != line) {
        std::abort();
    }
    (void)from_hex_text(line);
    return 0;
}
