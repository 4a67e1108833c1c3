/*
 * Encodes bytes four at a time into five characters of the Z85 alphabet.
 */
#include "core/z85.h"

namespace shell::detail {

static constexpr char Z85_ALPHABET[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

std::optional<std::string> z85_encode(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() % 4 != 0)
        return std::nullopt;
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t offset = 0; offset < bytes.size(); offset += 4) {
        // Each group is read big-endian and then written as five base-85 digits, most significant
        // first; a value of 85 gives the digits 0, 0, 0, 1, 0, that is "00010".
        std::uint32_t value = (std::uint32_t { bytes[offset] } << 24) | (std::uint32_t { bytes[offset + 1] } << 16)
            | (std::uint32_t { bytes[offset + 2] } << 8) | std::uint32_t { bytes[offset + 3] };
        char group[5];
        for (int digit = 4; digit >= 0; --digit) {
            group[digit] = Z85_ALPHABET[value % 85];
            value /= 85;
        }
        text.append(group, 5);
    }
    return text;
}

}
