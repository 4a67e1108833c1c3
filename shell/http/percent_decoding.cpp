/*
 * Decodes percent escapes in a single pass and copies every other character unchanged.
 */
#include "http/percent_decoding.h"

#include <optional>

namespace shell::http {

namespace {

std::optional<int> hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

}

std::string percent_decoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // The check needs both digits to exist, so a "%4" at the end is copied as it is.
        if (text[at] == '%' && at + 2 < text.size()) {
            auto const high = hex_digit(text[at + 1]);
            auto const low = hex_digit(text[at + 2]);
            if (high && low) {
                // "%2F" gives 2*16+15 = 47, which is '/'. Decoded bytes are not scanned again, so
                // "%252F" yields "%2F".
                decoded += static_cast<char>(*high * 16 + *low);
                at += 2;
                continue;
            }
        }
        decoded += text[at];
    }
    return decoded;
}

}
