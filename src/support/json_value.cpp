/*
 * Parses JSON text into a Value tree and looks up members by key. parse passes the text to
 * nlohmann's SAX parser together with a ValueBuilder. The builder keeps a stack of open
 * containers, adds each finished scalar or container to the innermost one, and keeps the outermost
 * value as the root. Failures come back as text: either a depth refusal or nlohmann's parse
 * message.
 */
#include "support/json_value.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>

namespace tarnwick::json {

Value const* Value::find(std::string_view key) const
{
    if (kind() != Kind::Object)
        return nullptr;
    auto const& members = as_object();
    // Members are searched from the back, so with {"a":1,"a":2} the lookup of "a" returns the 2.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->key == key)
            return &it->value;
    }
    return nullptr;
}

Value* Value::find(std::string_view key)
{
    // The mutable lookup reuses the const one; the pointer it gets back points into this same
    // non-const value.
    return const_cast<Value*>(std::as_const(*this).find(key));
}

namespace {

// Builds a Value from nlohmann's SAX events. nlohmann's own DOM keeps only the last of two equal keys
// and sorts them; this keeps every member where it stood.
class ValueBuilder {
public:
    using Json = nlohmann::json;

    bool null() { return add(Value {}); }
    bool boolean(bool value) { return add(Value { value }); }
    // Negative integers arrive here; the only zero that does is "-0", a floating-point number.
    bool number_integer(Json::number_integer_t value)
    {
        // Storing -0.0 keeps the minus sign, which an integer zero could not carry.
        if (value == 0)
            return add(Value { -0.0 });
        return add(Value { static_cast<std::int64_t>(value) });
    }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Value { static_cast<std::uint64_t>(value) }); }
    bool number_float(Json::number_float_t value, Json::string_t const&) { return add(Value { value }); }
    bool string(Json::string_t& value) { return add(Value { std::move(value) }); }
    // Returning false from any handler stops sax_parse, so a binary value makes the whole parse
    // fail.
    bool binary(Json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Value { Object {} }); }
    bool key(Json::string_t& key)
    {
        // An object's key waits in its frame until the next value arrives; add then moves the key
        // into the new member.
        m_frames.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value { Array {} }); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error)
    {
        m_error = error.what();
        // Drop nlohmann's "[json.exception.parse_error.101] " prefix; the rest says where and why.
        if (auto end = m_error.find("] "); !m_error.empty() && m_error.front() == '[' && end != std::string::npos)
            m_error.erase(0, end + 2);
        return false;
    }

    [[nodiscard]] bool too_deep() const { return m_too_deep; }
    [[nodiscard]] std::string const& error() const { return m_error; }
    [[nodiscard]] Value take_root() { return std::move(m_root); }

private:
    struct Frame {
        Value container;
        std::string key;
    };

    bool add(Value value)
    {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return true;
        }
        auto& frame = m_frames.back();
        if (frame.container.kind() == Value::Kind::Array)
            frame.container.as_array().push_back(std::move(value));
        else
            frame.container.as_object().push_back(Member { std::move(frame.key), std::move(value) });
        return true;
    }

    bool open(Value container)
    {
        // The frame stack holds every open container. 128 opening brackets in a row are read, and
        // the 129th sets m_too_deep and ends the parse.
        if (m_frames.size() >= MAX_NESTING_DEPTH) {
            m_too_deep = true;
            return false;
        }
        m_frames.push_back(Frame { std::move(container), {} });
        return true;
    }

    bool close()
    {
        // The container is moved out before pop_back destroys its frame. It is then added to its
        // parent, or to m_root at the outermost level.
        auto finished = std::move(m_frames.back().container);
        m_frames.pop_back();
        return add(std::move(finished));
    }

    std::vector<Frame> m_frames;
    Value m_root;
    std::string m_error;
    bool m_too_deep { false };
};

}

base::Result<Value> parse(std::string_view text)
{
    // nlohmann skips a leading byte-order mark; JSON text has none, so it counts as foreign text here.
    if (text.starts_with("\xEF\xBB\xBF"))
        return base::Result<Value>::failure("parse error at line 1, column 1: unexpected byte-order mark");
    ValueBuilder builder;
    // The last argument requires the whole text to be consumed, so anything other than white space
    // after the value fails.
    if (nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true))
        return builder.take_root();
    // When a handler returns false, nlohmann does not call parse_error. A depth refusal therefore
    // leaves m_error empty, so it has to be checked for first.
    if (builder.too_deep())
        return base::Result<Value>::failure("nesting deeper than " + std::to_string(MAX_NESTING_DEPTH) + " levels");
    return base::Result<Value>::failure(builder.error());
}

}
