// Base64 (RFC 4648, standard alphabet with padding): how raw byte payloads cross the bridge as text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::detail {

[[nodiscard]] std::string base64_encode(std::span<std::uint8_t const> bytes);
// The decoded bytes, or nothing when `text` is not padded standard base64.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}
