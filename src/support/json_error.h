// Reading errors: the texts of the JSON readers' mismatches.
#pragma once

#include "support/json_value.h"

#include "base/result.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::json {

// How an unexpected value is named in an error: integer `5`, floating point `1.5`, string "a\"b",
// boolean `true`, null, sequence, map.
[[nodiscard]] std::string describe_unexpected(Value const& value);

// "invalid type: {unexpected}, expected {expected}"
[[nodiscard]] base::Error invalid_type(Value const& unexpected, std::string_view expected);
// "invalid value: {unexpected}, expected {expected}"
[[nodiscard]] base::Error invalid_value(Value const& unexpected, std::string_view expected);
// "invalid length {length}, expected {expected}"
[[nodiscard]] base::Error invalid_length(std::size_t length, std::string_view expected);
// "missing field `{name}`"
[[nodiscard]] base::Error missing_field(std::string_view name);
// "duplicate field `{name}`"
[[nodiscard]] base::Error duplicate_field(std::string_view name);
// "unknown variant `{name}`, expected one of `a`, `b`, `c`" ("`a`" for one, "`a` or `b`" for two).
[[nodiscard]] base::Error unknown_variant(std::string_view name, std::span<std::string_view const> expected);

}
