/*
 * Builds the error texts the JSON readers return when a value does not fit what they expect.
 * describe_unexpected names a value by its kind, and gives the content for scalars: numbers go
 * through std::to_string or format_float, and strings through append_quoted. invalid_type and
 * invalid_value join that name to the expected wording through mismatch. The length, field and
 * variant errors are built from plain names and counts instead of a Value.
 */
#include "support/json_error.h"

#include "support/json_number.h"

#include <cstdio>

namespace tarnwick::json {

namespace {

// A string in double quotes with quotes, backslashes and control characters escaped; other characters,
// non-ASCII ones included, stand as themselves.
void append_quoted(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        unsigned code = 0;
        bool control = false;
        switch (byte) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\0': out += "\\0"; continue;
        default: break;
        }
        if (byte < 0x20 || byte == 0x7f) {
            code = byte;
            control = true;
        } else if (byte == 0xc2 && i + 1 < text.size()) {
            // U+0080 to U+009F, the C1 controls.
            auto const next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                code = next;
                control = true;
                ++i;
            }
        }
        if (control) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u{%x}", code);
            out += escape;
            continue;
        }
        // Everything else is written unchanged, including the bytes of multi-byte UTF-8 sequences.
        out.push_back(static_cast<char>(byte));
    }
    out.push_back('"');
}

std::string mismatch(std::string_view form, std::string_view unexpected, std::string_view expected)
{
    // With "invalid type: ", boolean `true` and "a string", the result is "invalid type: boolean
    // `true`, expected a string".
    std::string out(form);
    out += unexpected;
    out += ", expected ";
    out += expected;
    return out;
}

}

std::string describe_unexpected(Value const& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Bool:
        return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Unsigned:
        return "integer `" + std::to_string(value.as_unsigned()) + "`";
    case Value::Kind::Signed:
        return "integer `" + std::to_string(value.as_signed()) + "`";
    case Value::Kind::Float:
        return "floating point `" + format_float(value.as_float()) + "`";
    case Value::Kind::String: {
        std::string out = "string ";
        append_quoted(out, value.as_string());
        return out;
    }
    case Value::Kind::Array:
        return "sequence";
    case Value::Kind::Object:
        return "map";
    }
    return "map";
}

base::Error invalid_type(Value const& unexpected, std::string_view expected)
{
    return base::Error::from_text(mismatch("invalid type: ", describe_unexpected(unexpected), expected));
}

base::Error invalid_value(Value const& unexpected, std::string_view expected)
{
    return base::Error::from_text(mismatch("invalid value: ", describe_unexpected(unexpected), expected));
}

base::Error invalid_length(std::size_t length, std::string_view expected)
{
    return base::Error::from_text("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

base::Error missing_field(std::string_view name)
{
    return base::Error::from_text("missing field `" + std::string(name) + "`");
}

base::Error duplicate_field(std::string_view name)
{
    return base::Error::from_text("duplicate field `" + std::string(name) + "`");
}

base::Error unknown_variant(std::string_view name, std::span<std::string_view const> expected)
{
    std::string out = "unknown variant `" + std::string(name) + "`, ";
    // With no variants to name, the text stops here: name x gives "unknown variant `x`, there are
    // no variants".
    if (expected.empty())
        return base::Error::from_text(out + "there are no variants");
    out += "expected ";
    if (expected.size() == 1) {
        out += "`" + std::string(expected[0]) + "`";
    } else if (expected.size() == 2) {
        out += "`" + std::string(expected[0]) + "` or `" + std::string(expected[1]) + "`";
    } else {
        // Three or more names are listed in the given order after "one of", each in backticks and
        // separated by ", ".
        out += "one of ";
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i > 0)
                out += ", ";
            out += "`" + std::string(expected[i]) + "`";
        }
    }
    return base::Error::from_text(out);
}

}
