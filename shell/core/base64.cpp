/*
 * Converts between raw bytes and padded standard base64. Encoding packs each three bytes into a
 * 24-bit group that is read out as four 6-bit letters, and pads a one- or two-byte tail with '='.
 * Decoding reverses this through a 256-entry table built at compile time from the same alphabet,
 * and refuses any text whose length, letters or padding do not fit.
 */
#include "core/base64.h"

#include <array>

namespace shell::detail {

static constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte that is not a letter of the alphabet, '=' included, maps to -1, which decoding treats
// as invalid.
static constexpr std::array<int, 256> decoding_table()
{
    std::array<int, 256> table {};
    table.fill(-1);
    for (int index = 0; index < 64; ++index)
        table[static_cast<unsigned char>(BASE64_ALPHABET[index])] = index;
    return table;
}

static constexpr auto BASE64_VALUES = decoding_table();

std::string base64_encode(std::span<std::uint8_t const> bytes)
{
    std::string text;
    // Four letters for each started group of three: 5 bytes reserve (5+2)/3*4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t offset = 0;
    for (; offset + 3 <= bytes.size(); offset += 3) {
        std::uint32_t const group = (bytes[offset] << 16) | (bytes[offset + 1] << 8) | bytes[offset + 2];
        text += BASE64_ALPHABET[(group >> 18) & 63];
        text += BASE64_ALPHABET[(group >> 12) & 63];
        text += BASE64_ALPHABET[(group >> 6) & 63];
        text += BASE64_ALPHABET[group & 63];
    }
    std::size_t const rest = bytes.size() - offset;
    if (rest == 0)
        return text;
    // Tail example: the single byte 0x4D gives the group 0x4D0000, whose top two letters are 'T'
    // and 'Q', so the text ends in "TQ==".
    std::uint32_t group = bytes[offset] << 16;
    if (rest == 2)
        group |= bytes[offset + 1] << 8;
    text += BASE64_ALPHABET[(group >> 18) & 63];
    text += BASE64_ALPHABET[(group >> 12) & 63];
    text += rest == 2 ? BASE64_ALPHABET[(group >> 6) & 63] : '=';
    text += '=';
    return text;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text)
{
    // Only whole groups of four are accepted, so unpadded text such as "TQ" is refused.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t offset = 0; offset < text.size(); offset += 4) {
        bool const last = offset + 4 == text.size();
        int padding = 0;
        std::uint32_t group = 0;
        for (std::size_t index = 0; index < 4; ++index) {
            char const c = text[offset + index];
            // Padding may only end the last group, and only in its last two places.
            if (c == '=' && last && index >= 2) {
                ++padding;
                // Shifting in six zero bits for each '=' keeps the group aligned, so the decoded
                // bytes sit in the same places as in a full group.
                group <<= 6;
                continue;
            }
            int const value = BASE64_VALUES[static_cast<unsigned char>(c)];
            // This also refuses a letter that comes after '=' inside a group, as in "TQ=A".
            if (value < 0 || padding > 0)
                return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        // Each '=' drops one trailing byte, so "TQ==" yields only 0x4D.
        if (padding < 2)
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return bytes;
}

}
