/*
 * Scalar readers and message helpers behind the Codec templates of record.h, compiled once rather
 * than in every instantiation. Each reader checks the Value's kind and writes `out` only on
 * success. Otherwise it returns an error from invalid_type when the JSON kind is wrong, or from
 * invalid_value when the kind fits but the number does not.
 */
#include "support/record.h"

#include <algorithm>

namespace tarnwick::json::detail {

std::optional<base::Error> read_string(Value const& value, std::string& out)
{
    if (value.kind() != Value::Kind::String)
        return invalid_type(value, "a string");
    out = value.as_string();
    return std::nullopt;
}

std::optional<base::Error> read_bool(Value const& value, bool& out)
{
    if (value.kind() != Value::Kind::Bool)
        return invalid_type(value, "a boolean");
    out = value.as_bool();
    return std::nullopt;
}

std::optional<base::Error> read_unsigned(Value const& value, std::uint64_t max, std::string_view expected, std::uint64_t& out)
{
    // For u8 with max 255, the value 300 gives an invalid value error, while a string gives an
    // invalid type error.
    switch (value.kind()) {
    case Value::Kind::Unsigned:
        if (value.as_unsigned() > max)
            return invalid_value(value, expected);
        out = value.as_unsigned();
        return std::nullopt;
    // A signed number is the right kind of value but outside the unsigned range, so it is reported
    // as an invalid value, not an invalid type.
    case Value::Kind::Signed:
        return invalid_value(value, expected);
    default:
        return invalid_type(value, expected);
    }
}

std::optional<base::Error> read_signed(Value const& value, std::int64_t& out)
{
    switch (value.kind()) {
    case Value::Kind::Signed:
        out = value.as_signed();
        return std::nullopt;
    case Value::Kind::Unsigned:
        // For example, 9223372036854775808 (2^63) arrives as Unsigned and is refused, because the
        // largest i64 is 2^63 − 1.
        if (value.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return invalid_value(value, "i64");
        out = static_cast<std::int64_t>(value.as_unsigned());
        return std::nullopt;
    default:
        return invalid_type(value, "i64");
    }
}

std::optional<base::Error> read_float(Value const& value, double& out)
{
    switch (value.kind()) {
    case Value::Kind::Float:
        out = value.as_float();
        return std::nullopt;
    // Integers are accepted as floats; those above 2^53 may round to the nearest double.
    case Value::Kind::Unsigned:
        out = static_cast<double>(value.as_unsigned());
        return std::nullopt;
    case Value::Kind::Signed:
        out = static_cast<double>(value.as_signed());
        return std::nullopt;
    default:
        return invalid_type(value, "f64");
    }
}

std::string struct_expectation(std::string_view name)
{
    return "struct " + std::string(name);
}

std::string struct_length_expectation(std::string_view name, std::size_t fields)
{
    // For example, fields of 1 gives "struct X with 1 element", and 3 gives "with 3 elements".
    return "struct " + std::string(name) + " with " + std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

std::optional<base::Error> single_member(Value const& object, ReadOptions options, Member const*& out)
{
    auto const& members = object.as_object();
    if (members.empty())
        return invalid_value(object, "map with a single key");
    // With LastWins a key given several times is one member holding its last value.
    bool const single = options.duplicates == Duplicates::LastWins
        ? std::all_of(members.begin(), members.end(), [&](Member const& member) { return member.key == members.front().key; })
        : members.size() == 1;
    // Under Refuse, {"plex":null,"plex":null} fails here with the single-key error rather than a
    // duplicate error.
    if (!single)
        return invalid_value(object, "map with a single key");
    out = &members.back();
    return std::nullopt;
}

}
