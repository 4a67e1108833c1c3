// Reading errors: the result type of the JSON record readers and the texts of their mismatches.
#pragma once

#include "support/json_value.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarnwick::json {

struct ReadError {
    std::string message;
};

// A value read from JSON, or the text that says why it could not be read.
template<typename T>
class [[nodiscard]] ReadResult {
public:
    ReadResult(T value) : m_storage(std::in_place_index<0>, std::move(value)) { }
    ReadResult(ReadError error) : m_storage(std::in_place_index<1>, std::move(error)) { }

    [[nodiscard]] bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    [[nodiscard]] T& value() & { return std::get<0>(m_storage); }
    [[nodiscard]] T const& value() const& { return std::get<0>(m_storage); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(m_storage)); }
    [[nodiscard]] std::string const& error() const { return std::get<1>(m_storage).message; }

private:
    std::variant<T, ReadError> m_storage;
};

// How an unexpected value is named in an error: integer `5`, floating point `1.5`, string "a\"b",
// boolean `true`, null, sequence, map.
[[nodiscard]] std::string describe_unexpected(Value const& value);

// "invalid type: {unexpected}, expected {expected}"
[[nodiscard]] ReadError invalid_type(Value const& unexpected, std::string_view expected);
// "invalid value: {unexpected}, expected {expected}"
[[nodiscard]] ReadError invalid_value(Value const& unexpected, std::string_view expected);
// "invalid length {length}, expected {expected}"
[[nodiscard]] ReadError invalid_length(std::size_t length, std::string_view expected);
// "missing field `{name}`"
[[nodiscard]] ReadError missing_field(std::string_view name);
// "duplicate field `{name}`"
[[nodiscard]] ReadError duplicate_field(std::string_view name);
// "unknown variant `{name}`, expected one of `a`, `b`, `c`" ("`a`" for one, "`a` or `b`" for two).
[[nodiscard]] ReadError unknown_variant(std::string_view name, std::span<std::string_view const> expected);

}
