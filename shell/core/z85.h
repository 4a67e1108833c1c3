// Z85: the ZeroMQ text encoding of binary data, five printable characters for every four bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace shell::detail {

// The Z85 text of `bytes`, or nothing when their length is not a multiple of four.
// z85_encode({0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}) == "HelloWorld"
[[nodiscard]] std::optional<std::string> z85_encode(std::span<std::uint8_t const> bytes);

}
