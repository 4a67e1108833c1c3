// A parsed JSON value that keeps object members in document order, repeated keys included.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarnwick::json {

// Containers deeper than this are refused by the parser, so that reading, copying and destroying a value
// never recurses without bound.
inline constexpr std::size_t MAX_NESTING_DEPTH = 128;

struct Member;
class Value;

using Array = std::vector<Value>;
using Object = std::vector<Member>;

// Integers keep the parser's distinction: non-negative ones are Unsigned, negative ones Signed.
// A number written with a fraction or an exponent, one beyond the 64-bit ranges and "-0" are Float.
class Value {
public:
    enum class Kind {
        Null,
        Bool,
        Unsigned,
        Signed,
        Float,
        String,
        Array,
        Object,
    };

    Value() = default;
    explicit Value(bool value);
    explicit Value(std::uint64_t value);
    explicit Value(std::int64_t value);
    explicit Value(double value);
    explicit Value(std::string value);
    explicit Value(Array value);
    explicit Value(Object value);

    [[nodiscard]] Kind kind() const;
    [[nodiscard]] bool is_null() const { return kind() == Kind::Null; }

    // Each accessor requires the matching kind.
    [[nodiscard]] bool as_bool() const;
    [[nodiscard]] std::uint64_t as_unsigned() const;
    [[nodiscard]] std::int64_t as_signed() const;
    [[nodiscard]] double as_float() const;
    [[nodiscard]] std::string const& as_string() const;
    [[nodiscard]] Array const& as_array() const;
    [[nodiscard]] Object const& as_object() const;
    [[nodiscard]] std::string& as_string();
    [[nodiscard]] Array& as_array();
    [[nodiscard]] Object& as_object();

    // The value of the last member named `key`, as a map reader keeps it; null when absent or when this
    // is not an object.
    [[nodiscard]] Value const* find(std::string_view key) const;
    [[nodiscard]] Value* find(std::string_view key);

private:
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> m_storage;
};

struct Member {
    std::string key;
    Value value;
};

// Defined here, where Member is complete: the variant's vector of members needs it.
inline Value::Value(bool value) : m_storage(value) { }
inline Value::Value(std::uint64_t value) : m_storage(value) { }
inline Value::Value(std::int64_t value) : m_storage(value) { }
inline Value::Value(double value) : m_storage(value) { }
inline Value::Value(std::string value) : m_storage(std::move(value)) { }
inline Value::Value(Array value) : m_storage(std::move(value)) { }
inline Value::Value(Object value) : m_storage(std::move(value)) { }
inline Value::Kind Value::kind() const { return static_cast<Kind>(m_storage.index()); }
inline bool Value::as_bool() const { return std::get<bool>(m_storage); }
inline std::uint64_t Value::as_unsigned() const { return std::get<std::uint64_t>(m_storage); }
inline std::int64_t Value::as_signed() const { return std::get<std::int64_t>(m_storage); }
inline double Value::as_float() const { return std::get<double>(m_storage); }
inline std::string const& Value::as_string() const { return std::get<std::string>(m_storage); }
inline Array const& Value::as_array() const { return std::get<Array>(m_storage); }
inline Object const& Value::as_object() const { return std::get<Object>(m_storage); }
inline std::string& Value::as_string() { return std::get<std::string>(m_storage); }
inline Array& Value::as_array() { return std::get<Array>(m_storage); }
inline Object& Value::as_object() { return std::get<Object>(m_storage); }

// Parses exactly one JSON value; only JSON white space may surround it. Strings must be valid UTF-8.
[[nodiscard]] base::Result<Value> parse(std::string_view text);

}
