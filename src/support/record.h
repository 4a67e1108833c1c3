// Record descriptions: one table of fields per record drives both its JSON reader and its JSON writer.
//
// Describe a record with a constexpr `describe` function beside it (found by argument-dependent lookup):
//
//     struct RenameJob {
//         std::string source_path;
//         std::string target_name;
//         std::optional<NfoMeta> nfo_meta;
//     };
//
//     constexpr auto describe(json::Tag<RenameJob>)
//     {
//         return json::record("RenameJob",
//             json::field("source_path", &RenameJob::source_path),
//             json::field("target_name", &RenameJob::target_name),
//             json::field("nfo_meta", &RenameJob::nfo_meta));
//     }
//
// and an enumeration of names the same way:
//
//     constexpr auto describe(json::Tag<ServerType>)
//     {
//         return json::enumeration<ServerType>("ServerType", { { "plex", ServerType::Plex }, { "kodi", ServerType::Kodi } });
//     }
//
// then `json::read<RenameJob>(value)`, `json::read_text<TagsResponse>(body, { json::Duplicates::Refuse })`
// and `json::to_json(result)`.
//
// The kind of a field follows from its member type: std::string (text), bool, std::uint8_t, std::uint32_t,
// std::uint64_t, std::int64_t, double, another described record or enumeration, std::optional<T>,
// std::vector<T> (a JSON array), std::map<std::string, T> or std::unordered_map<std::string, T> (a JSON object).
// A field is required unless its member is a std::optional (missing or null reads as none);
// `defaulted_field` marks one that keeps the member's default when missing.
//
// Reading, object form: members in any order, unknown ones ignored whatever their value; the first missing
// required field in field order is reported as "missing field `x`". A key given twice counts once with its
// last value, or fails with "duplicate field `x`" when read with Duplicates::Refuse.
// Array form: one element per field in field order; too few give "invalid length N, expected struct X with
// M elements" (missing trailing defaulted fields keep their defaults), too many "invalid length N, expected
// fewer elements in array". Any other JSON type: "invalid type: …, expected struct X".
// Writing: compact JSON, every key present in field order, null for an absent value and a number that is
// not finite.
//
// Lenient reading (`json::read_lenient`), for values kept by the application itself: object form only; a field
// whose member (the last of a repeated key) reads by the rules above takes its value, and a missing member or
// one that does not read leaves the field at the member's default. It never fails. `json::write_members` hands
// out each field's name and the compact JSON text of its value, for stores that keep members one by one.
#pragma once

#include "support/json_error.h"
#include "support/json_value.h"
#include "support/json_writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnwick::json {

template<typename T>
struct Tag { };

enum class Duplicates {
    LastWins, // as a parsed argument object holds them: the last value, at the first key's place
    Refuse,   // as a reply or file read from its text must not hold them
};

struct ReadOptions {
    Duplicates duplicates { Duplicates::LastWins };
};

enum class Presence {
    Required,
    Optional,
    Defaulted,
};

template<typename T>
inline constexpr bool IS_OPTIONAL = false;
template<typename T>
inline constexpr bool IS_OPTIONAL<std::optional<T>> = true;

template<typename Record, typename Member>
struct Field {
    std::string_view name;
    Member Record::*member;
    Presence presence;
};

// A field that must be present, or, for a std::optional member, may be missing or null.
template<typename Record, typename Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*member)
{
    return { name, member, IS_OPTIONAL<Member> ? Presence::Optional : Presence::Required };
}

// A field that keeps the member's default value when it is missing.
template<typename Record, typename Member>
constexpr Field<Record, Member> defaulted_field(std::string_view name, Member Record::*member)
{
    return { name, member, Presence::Defaulted };
}

template<typename Record, typename... Members>
struct RecordDescription {
    std::string_view name;
    std::tuple<Field<Record, Members>...> fields;
};

template<typename Record, typename... Members>
constexpr RecordDescription<Record, Members...> record(std::string_view name, Field<Record, Members>... fields)
{
    return { name, { fields... } };
}

template<typename Enum>
struct Variant {
    std::string_view name;
    Enum value;
};

template<typename Enum, std::size_t N>
struct EnumDescription {
    std::string_view name;
    std::array<Variant<Enum>, N> variants;
};

template<typename Enum, std::size_t N>
constexpr EnumDescription<Enum, N> enumeration(std::string_view name, Variant<Enum> const (&variants)[N])
{
    EnumDescription<Enum, N> description { name, {} };
    for (std::size_t i = 0; i < N; ++i)
        description.variants[i] = variants[i];
    return description;
}

template<typename T>
concept DescribedRecord = requires { describe(Tag<T> {}).fields; };

template<typename T>
concept DescribedEnum = requires { describe(Tag<T> {}).variants; };

// How one C++ type is read from and written as JSON. Reading fills `out` from scratch.
template<typename T>
struct Codec;

namespace detail {

// The scalar readers, compiled once.
[[nodiscard]] std::optional<base::Error> read_string(Value const& value, std::string& out);
[[nodiscard]] std::optional<base::Error> read_bool(Value const& value, bool& out);
[[nodiscard]] std::optional<base::Error> read_unsigned(Value const& value, std::uint64_t max, std::string_view expected, std::uint64_t& out);
[[nodiscard]] std::optional<base::Error> read_signed(Value const& value, std::int64_t& out);
[[nodiscard]] std::optional<base::Error> read_float(Value const& value, double& out);

// "struct X with N elements" ("element" for one), and "struct X".
[[nodiscard]] std::string struct_expectation(std::string_view name);
[[nodiscard]] std::string struct_length_expectation(std::string_view name, std::size_t fields);

// The single member of an enumeration's object form, or the error for an object with none or several.
[[nodiscard]] std::optional<base::Error> single_member(Value const& object, ReadOptions options, Member const*& out);

template<typename Unsigned>
struct UnsignedCodec {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, Unsigned& out, ReadOptions, std::string_view expected)
    {
        std::uint64_t number = 0;
        if (auto error = read_unsigned(value, std::numeric_limits<Unsigned>::max(), expected, number))
            return error;
        out = static_cast<Unsigned>(number);
        return std::nullopt;
    }
};

template<typename Map>
struct MapCodec {
    using Mapped = typename Map::mapped_type;

    [[nodiscard]] static std::optional<base::Error> read(Value const& value, Map& out, ReadOptions options)
    {
        out.clear();
        if (value.kind() != Value::Kind::Object)
            return invalid_type(value, "a map");
        for (auto const& member : value.as_object()) {
            Mapped element {};
            if (auto error = Codec<Mapped>::read(member.value, element, options))
                return error;
            out.insert_or_assign(member.key, std::move(element));
        }
        return std::nullopt;
    }

    static void write(Writer& writer, Map const& map)
    {
        writer.begin_object();
        for (auto const& [key, element] : map) {
            writer.key(key);
            Codec<Mapped>::write(writer, element);
        }
        writer.end_object();
    }
};

template<typename Description, std::size_t... I>
constexpr auto field_names(Description const& description, std::index_sequence<I...>)
{
    return std::array<std::string_view, sizeof...(I)> { std::get<I>(description.fields).name... };
}

}

template<>
struct Codec<std::string> {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, std::string& out, ReadOptions)
    {
        return detail::read_string(value, out);
    }
    static void write(Writer& writer, std::string const& text) { writer.string(text); }
};

template<>
struct Codec<bool> {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, bool& out, ReadOptions)
    {
        return detail::read_bool(value, out);
    }
    static void write(Writer& writer, bool flag) { writer.boolean(flag); }
};

template<>
struct Codec<std::uint8_t> {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, std::uint8_t& out, ReadOptions options)
    {
        return detail::UnsignedCodec<std::uint8_t>::read(value, out, options, "u8");
    }
    static void write(Writer& writer, std::uint8_t number) { writer.unsigned_integer(number); }
};

template<>
struct Codec<std::uint32_t> {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, std::uint32_t& out, ReadOptions options)
    {
        return detail::UnsignedCodec<std::uint32_t>::read(value, out, options, "u32");
    }
    static void write(Writer& writer, std::uint32_t number) { writer.unsigned_integer(number); }
};

template<>
struct Codec<std::uint64_t> {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, std::uint64_t& out, ReadOptions options)
    {
        return detail::UnsignedCodec<std::uint64_t>::read(value, out, options, "u64");
    }
    static void write(Writer& writer, std::uint64_t number) { writer.unsigned_integer(number); }
};

template<>
struct Codec<std::int64_t> {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, std::int64_t& out, ReadOptions)
    {
        return detail::read_signed(value, out);
    }
    static void write(Writer& writer, std::int64_t number) { writer.signed_integer(number); }
};

template<>
struct Codec<double> {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, double& out, ReadOptions)
    {
        return detail::read_float(value, out);
    }
    static void write(Writer& writer, double number) { writer.floating(number); }
};

template<typename T>
struct Codec<std::optional<T>> {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, std::optional<T>& out, ReadOptions options)
    {
        out.reset();
        if (value.is_null())
            return std::nullopt;
        T element {};
        if (auto error = Codec<T>::read(value, element, options))
            return error;
        out = std::move(element);
        return std::nullopt;
    }
    static void write(Writer& writer, std::optional<T> const& value)
    {
        if (!value) {
            writer.null();
            return;
        }
        Codec<T>::write(writer, *value);
    }
};

template<typename T>
struct Codec<std::vector<T>> {
    [[nodiscard]] static std::optional<base::Error> read(Value const& value, std::vector<T>& out, ReadOptions options)
    {
        out.clear();
        if (value.kind() != Value::Kind::Array)
            return invalid_type(value, "a sequence");
        auto const& elements = value.as_array();
        out.reserve(elements.size());
        for (auto const& element : elements) {
            if (auto error = Codec<T>::read(element, out.emplace_back(), options))
                return error;
        }
        return std::nullopt;
    }
    static void write(Writer& writer, std::vector<T> const& list)
    {
        writer.begin_array();
        for (auto const& element : list)
            Codec<T>::write(writer, element);
        writer.end_array();
    }
};

template<typename T>
struct Codec<std::map<std::string, T>> : detail::MapCodec<std::map<std::string, T>> { };

template<typename T>
struct Codec<std::unordered_map<std::string, T>> : detail::MapCodec<std::unordered_map<std::string, T>> { };

template<typename Enum>
    requires DescribedEnum<Enum>
struct Codec<Enum> {
    static constexpr auto DESCRIPTION = describe(Tag<Enum> {});

    [[nodiscard]] static std::optional<base::Error> read(Value const& value, Enum& out, ReadOptions options)
    {
        switch (value.kind()) {
        case Value::Kind::String:
            return read_name(value.as_string(), out);
        case Value::Kind::Object: {
            Member const* member = nullptr;
            if (auto error = detail::single_member(value, options, member))
                return error;
            if (auto error = read_name(member->key, out))
                return error;
            if (!member->value.is_null())
                return invalid_type(member->value, "unit");
            return std::nullopt;
        }
        default:
            return invalid_type(value, "string or map");
        }
    }

    // A value the description does not name is written as null.
    static void write(Writer& writer, Enum value)
    {
        for (auto const& variant : DESCRIPTION.variants) {
            if (variant.value == value) {
                writer.string(variant.name);
                return;
            }
        }
        writer.null();
    }

private:
    [[nodiscard]] static std::optional<base::Error> read_name(std::string_view name, Enum& out)
    {
        for (auto const& variant : DESCRIPTION.variants) {
            if (variant.name == name) {
                out = variant.value;
                return std::nullopt;
            }
        }
        std::array<std::string_view, DESCRIPTION.variants.size()> names {};
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = DESCRIPTION.variants[i].name;
        return unknown_variant(name, names);
    }
};

template<typename Record>
    requires DescribedRecord<Record>
struct Codec<Record> {
    static constexpr auto DESCRIPTION = describe(Tag<Record> {});
    static constexpr std::size_t FIELD_COUNT = std::tuple_size_v<decltype(DESCRIPTION.fields)>;
    static constexpr auto NAMES = detail::field_names(DESCRIPTION, std::make_index_sequence<FIELD_COUNT> {});
    static constexpr std::size_t NO_FIELD = FIELD_COUNT;

    [[nodiscard]] static std::optional<base::Error> read(Value const& value, Record& out, ReadOptions options)
    {
        out = Record {};
        switch (value.kind()) {
        case Value::Kind::Object:
            return read_object(value.as_object(), out, options);
        case Value::Kind::Array:
            return read_array(value.as_array(), out, options);
        default:
            return invalid_type(value, detail::struct_expectation(DESCRIPTION.name));
        }
    }

    static void write(Writer& writer, Record const& record)
    {
        writer.begin_object();
        std::apply([&](auto const&... fields) { (write_field(writer, record, fields), ...); }, DESCRIPTION.fields);
        writer.end_object();
    }

    [[nodiscard]] static Record read_lenient(Value const& value)
    {
        Record out {};
        if (value.kind() == Value::Kind::Object)
            std::apply([&](auto const&... fields) { (read_leniently(value, out, fields), ...); }, DESCRIPTION.fields);
        return out;
    }

    template<typename Visit>
    static void write_members(Record const& record, Visit& visit)
    {
        std::apply([&](auto const&... fields) { (write_member(record, fields, visit), ...); }, DESCRIPTION.fields);
    }

private:
    template<typename Member>
    static void read_leniently(Value const& object, Record& out, Field<Record, Member> const& field)
    {
        Value const* const member = object.find(field.name);
        if (!member)
            return;
        Member value {};
        if (!Codec<Member>::read(*member, value, {}))
            out.*field.member = std::move(value);
    }

    template<typename Member, typename Visit>
    static void write_member(Record const& record, Field<Record, Member> const& field, Visit& visit)
    {
        Writer writer;
        Codec<Member>::write(writer, record.*field.member);
        visit(field.name, writer.take());
    }

    template<typename Member>
    static void write_field(Writer& writer, Record const& record, Field<Record, Member> const& field)
    {
        writer.key(field.name);
        Codec<Member>::write(writer, record.*field.member);
    }

    [[nodiscard]] static std::size_t field_index(std::string_view key)
    {
        for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
            if (NAMES[i] == key)
                return i;
        }
        return NO_FIELD;
    }

    // Reads `value` into the field with the run-time index `index`.
    [[nodiscard]] static std::optional<base::Error> read_field(std::size_t index, Value const& value, Record& out, ReadOptions options)
    {
        return read_field_at(index, value, out, options, std::make_index_sequence<FIELD_COUNT> {});
    }

    template<std::size_t... I>
    [[nodiscard]] static std::optional<base::Error> read_field_at(std::size_t index, Value const& value, Record& out,
        ReadOptions options, std::index_sequence<I...>)
    {
        std::optional<base::Error> error;
        ((index == I ? (error = read_member(std::get<I>(DESCRIPTION.fields), value, out, options), 0) : 0), ...);
        return error;
    }

    template<typename Member>
    [[nodiscard]] static std::optional<base::Error> read_member(Field<Record, Member> const& field, Value const& value,
        Record& out, ReadOptions options)
    {
        return Codec<Member>::read(value, out.*field.member, options);
    }

    [[nodiscard]] static std::optional<base::Error> read_object(Object const& members, Record& out, ReadOptions options)
    {
        // With LastWins a repeated key counts once: its last value, read where the key first stood.
        std::array<std::size_t, FIELD_COUNT> last {};
        if (options.duplicates == Duplicates::LastWins) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (auto index = field_index(members[i].key); index != NO_FIELD)
                    last[index] = i;
            }
        }
        std::array<bool, FIELD_COUNT> seen {};
        for (auto const& member : members) {
            auto const index = field_index(member.key);
            if (index == NO_FIELD)
                continue;
            if (seen[index]) {
                if (options.duplicates == Duplicates::Refuse)
                    return duplicate_field(NAMES[index]);
                continue;
            }
            seen[index] = true;
            auto const& source = options.duplicates == Duplicates::LastWins ? members[last[index]].value : member.value;
            if (auto error = read_field(index, source, out, options))
                return error;
        }
        std::optional<base::Error> missing;
        std::size_t index = 0;
        auto check = [&](auto const& field) {
            if (!missing && !seen[index] && field.presence == Presence::Required)
                missing = missing_field(field.name);
            ++index;
        };
        std::apply([&](auto const&... fields) { (check(fields), ...); }, DESCRIPTION.fields);
        return missing;
    }

    [[nodiscard]] static std::optional<base::Error> read_array(Array const& elements, Record& out, ReadOptions options)
    {
        std::optional<base::Error> error;
        std::size_t index = 0;
        auto read_next = [&](auto const& field) {
            if (!error)
                error = read_element(field, elements, index++, out, options);
        };
        std::apply([&](auto const&... fields) { (read_next(fields), ...); }, DESCRIPTION.fields);
        if (error)
            return error;
        if (elements.size() > FIELD_COUNT)
            return invalid_length(elements.size(), "fewer elements in array");
        return std::nullopt;
    }

    template<typename Member>
    [[nodiscard]] static std::optional<base::Error> read_element(Field<Record, Member> const& field, Array const& elements,
        std::size_t index, Record& out, ReadOptions options)
    {
        if (index < elements.size())
            return Codec<Member>::read(elements[index], out.*field.member, options);
        if (field.presence == Presence::Defaulted)
            return std::nullopt;
        return invalid_length(index, detail::struct_length_expectation(DESCRIPTION.name, FIELD_COUNT));
    }
};

// Reads a T from a parsed value.
template<typename T>
[[nodiscard]] base::Result<T> read(Value const& value, ReadOptions options = {})
{
    T out {};
    if (auto error = Codec<T>::read(value, out, options))
        return std::move(*error);
    return out;
}

// Parses `text` (one JSON value, white space around it allowed) and reads a T from it.
template<typename T>
[[nodiscard]] base::Result<T> read_text(std::string_view text, ReadOptions options = {})
{
    auto parsed = parse(text);
    if (!parsed)
        return std::move(parsed).take_error();
    return read<T>(parsed.value(), options);
}

// Reads a described record leniently (see the top of this file); never fails.
template<DescribedRecord T>
[[nodiscard]] T read_lenient(Value const& value)
{
    return Codec<T>::read_lenient(value);
}

// The field names of a described record, in field order.
template<DescribedRecord T>
[[nodiscard]] constexpr auto field_names()
{
    return Codec<T>::NAMES;
}

// Calls `visit(name, json)` for every field of `record` in field order, with the compact JSON text of its value.
template<DescribedRecord T, typename Visit>
void write_members(T const& record, Visit&& visit)
{
    Codec<T>::write_members(record, visit);
}

template<typename T>
void write(Writer& writer, T const& value)
{
    Codec<T>::write(writer, value);
}

// The compact JSON text of a value.
template<typename T>
[[nodiscard]] std::string to_json(T const& value)
{
    Writer writer;
    Codec<T>::write(writer, value);
    return writer.take();
}

// The JSON text of a value in the indented layout.
template<typename T>
[[nodiscard]] std::string to_json(T const& value, Indent indent)
{
    Writer writer(indent);
    Codec<T>::write(writer, value);
    return writer.take();
}

}
