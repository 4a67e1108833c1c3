/*
 * Checks that a text is exactly one JSON value and splits a top-level object into its members
 * without building a document. Scanner walks the text once as a small state machine. It keeps a
 * stack of open brackets and notes each top-level key with the raw text of its value. is_json
 * needs only its verdict. top_level_members also requires an object, and on failure it runs the
 * nlohmann SAX parser over the same text through FaultDescriber to word the error.
 */
#include "core/json_members.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace shell::detail {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t skip_spaces(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_space(text[at]))
        ++at;
    return at;
}

// Describes the first fault of a text that is not JSON, in the words of the nlohmann parser.
class FaultDescriber {
public:
    using Json = nlohmann::json;

    // Each event handler accepts and discards its value, since only the parse error matters.
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, Json::string_t const&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(Json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }

    // Returning false stops the parse at the first error, so fault holds that one description.
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error)
    {
        // Without nlohmann's "[json.exception.parse_error.101] " prefix; the rest says where and why.
        std::string_view what = error.what();
        if (std::size_t const end = what.find("] "); what.starts_with('[') && end != std::string_view::npos)
            what.remove_prefix(end + 2);
        fault = what;
        return false;
    }

    std::string fault;
};

std::string fault_of(std::string_view text)
{
    FaultDescriber describer;
    nlohmann::json::sax_parse(text, &describer);
    return describer.fault;
}

// Bytes a string may hold as they are, without an escape or a multi-byte sequence.
constexpr std::array<bool, 256> PLAIN_STRING_BYTES = [] {
    // Control bytes below 0x20, the quote, the backslash and every byte from 0x80 on stay false,
    // which sends the string scan to its slower checks.
    std::array<bool, 256> plain {};
    for (int byte = 0x20; byte < 0x80; ++byte)
        plain[static_cast<std::size_t>(byte)] = byte != '"' && byte != '\\';
    return plain;
}();

// One pass over a text that checks it is one JSON value, as strictly as the nlohmann parser does (a byte
// order mark before it and a NUL byte after it are allowed), and notes the members of the object it is,
// if it is one. Nothing else is built: the values stay text.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) { }

    [[nodiscard]] bool scan(std::vector<JsonMember>& members)
    {
        // A leading 0xEF must begin the full UTF-8 byte order mark EF BB BF, which is then
        // skipped; any other text starting with 0xEF is refused.
        if (m_text.starts_with('\xEF') && !m_text.starts_with("\xEF\xBB\xBF"))
            return false;
        m_at = m_text.starts_with('\xEF') ? 3 : 0;
        // The open containers, innermost last: '{' or '['.
        std::string open;
        std::size_t key_start = 0;
        std::size_t key_end = 0;
        std::size_t value_start = 0;
        // Next says what must come next: a value, an object key, or else the comma, closing
        // bracket or end that follows a value.
        enum class Next { Value, Key, AfterValue } next = Next::Value;
        for (;;) {
            if (next == Next::Key) {
                skip_spaces();
                // One open container means the key belongs to the outermost object. Keys of nested
                // objects are checked but not recorded.
                bool const top_level = open.size() == 1;
                if (top_level)
                    key_start = m_at;
                if (peek() != '"' || !string())
                    return false;
                if (top_level)
                    key_end = m_at;
                skip_spaces();
                if (peek() != ':')
                    return false;
                ++m_at;
                skip_spaces();
                // value_start marks where the member's value begins, after the colon and the
                // spaces.
                if (top_level)
                    value_start = m_at;
                next = Next::Value;
            } else if (next == Next::Value) {
                skip_spaces();
                char const c = peek();
                next = Next::AfterValue;
                // An empty container closes at once and goes straight to AfterValue, so "{}"
                // yields no members.
                if (c == '{' || c == '[') {
                    open.push_back(c);
                    ++m_at;
                    skip_spaces();
                    if (peek() == (c == '{' ? '}' : ']')) {
                        open.pop_back();
                        ++m_at;
                    } else {
                        next = c == '{' ? Next::Key : Next::Value;
                    }
                } else if (!scalar()) {
                    return false;
                }
            } else {
                // Back in the outermost object with a value pending, that member is complete. For
                // {"a": [1, 2], "b": 3} this records "a" with "[1, 2]" and "b" with "3". A real
                // member's value never starts at 0 because the opening brace precedes it, so 0
                // means none is pending.
                if (open == "{" && value_start != 0) {
                    std::string key = nlohmann::json::parse(m_text.substr(key_start, key_end - key_start)).get<std::string>();
                    members.push_back(JsonMember { std::move(key), m_text.substr(value_start, m_at - value_start) });
                    value_start = 0;
                }
                skip_spaces();
                // With every container closed, only spaces and then the end or a NUL byte may
                // follow, so "1 2" is refused.
                if (open.empty())
                    return m_at == m_text.size() || m_text[m_at] == '\0';
                char const c = peek();
                if (c == ',') {
                    ++m_at;
                    next = open.back() == '{' ? Next::Key : Next::Value;
                } else if (c == (open.back() == '{' ? '}' : ']')) {
                    ++m_at;
                    open.pop_back();
                } else {
                    return false;
                }
            }
        }
    }

private:
    // The NUL byte stands for the end, as it does for the nlohmann parser.
    [[nodiscard]] char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }

    void skip_spaces() { m_at = shell::detail::skip_spaces(m_text, m_at); }

    [[nodiscard]] bool scalar()
    {
        char const c = peek();
        if (c == '"')
            return string();
        if (c == '-' || is_digit(c))
            return number();
        for (std::string_view literal : { std::string_view { "true" }, std::string_view { "false" }, std::string_view { "null" } }) {
            // Literals match by prefix, so "nullx" passes here and fails at the next step, where
            // 'x' is neither a comma, a bracket nor the end.
            if (m_text.substr(m_at).starts_with(literal)) {
                m_at += literal.size();
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] bool string()
    {
        ++m_at;
        for (;;) {
            // Plain bytes are skipped in a tight loop; only quotes, backslashes, control bytes and
            // bytes from 0x80 on need a closer look.
            while (m_at < m_text.size() && PLAIN_STRING_BYTES[static_cast<unsigned char>(m_text[m_at])])
                ++m_at;
            if (m_at >= m_text.size())
                return false;
            auto const byte = static_cast<unsigned char>(m_text[m_at]);
            if (byte == '"') {
                ++m_at;
                return true;
            }
            // Raw control characters, tab and newline among them, are not allowed inside a JSON
            // string.
            if (byte < 0x20)
                return false;
            if (!(byte == '\\' ? escape() : multi_byte_character()))
                return false;
        }
    }

    // An escape after its backslash; a high surrogate only with the low surrogate's escape after it.
    [[nodiscard]] bool escape()
    {
        // peek_at gives NUL past the end, and NUL is in no escape set, so a backslash at the very
        // end fails.
        char const c = peek_at(1);
        if (c != 'u') {
            m_at += 2;
            return std::string_view { "\"\\/bfnrt" }.find(c) != std::string_view::npos;
        }
        auto const unit = hex_unit(m_at + 2);
        m_at += 6;
        // A low surrogate on its own is refused, and any unit outside D800..DBFF is a complete
        // character.
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF))
            return false;
        if (*unit < 0xD800 || *unit > 0xDBFF)
            return true;
        if (peek_at(0) != '\\' || peek_at(1) != 'u')
            return false;
        auto const low = hex_unit(m_at + 2);
        m_at += 6;
        return low && *low >= 0xDC00 && *low <= 0xDFFF;
    }

    [[nodiscard]] char peek_at(std::size_t ahead) const
    {
        return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0';
    }

    [[nodiscard]] std::optional<unsigned> hex_unit(std::size_t at) const
    {
        // Fewer than four characters left means the escape is cut short.
        if (at + 4 > m_text.size())
            return std::nullopt;
        unsigned unit = 0;
        for (std::size_t index = at; index < at + 4; ++index) {
            char const c = m_text[index];
            unsigned digit = 0;
            if (is_digit(c))
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    // A well-formed UTF-8 sequence of two to four bytes: no overlong form, no surrogate, nothing past U+10FFFF.
    [[nodiscard]] bool multi_byte_character()
    {
        auto const lead = static_cast<unsigned char>(m_text[m_at]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Leads C0 and C1 (overlong two-byte forms), leads from F5 on (past U+10FFFF) and stray
        // continuation bytes 80..BF all fall to the final branch.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The second byte's range carries the remaining rules. After E0 it starts at A0 (no
            // overlong form), and after ED it ends at 9F (no surrogate). After F0 it starts at 90,
            // and after F4 it ends at 8F (nothing past U+10FFFF).
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (m_at + length > m_text.size())
            return false;
        for (std::size_t index = 1; index < length; ++index) {
            auto const byte = static_cast<unsigned char>(m_text[m_at + index]);
            if (byte < (index == 1 ? low : 0x80) || byte > (index == 1 ? high : 0xBF))
                return false;
        }
        m_at += length;
        return true;
    }

    // A number as JSON writes it, whose value is finite as a double when it is no small integer.
    [[nodiscard]] bool number()
    {
        std::size_t const start = m_at;
        if (peek() == '-')
            ++m_at;
        // A leading zero takes no further digits, so "01" ends the number after "0" and the '1'
        // fails at the next step.
        if (peek() == '0')
            ++m_at;
        else if (!digits())
            return false;
        // integer stays true only without a fraction or an exponent. Anything else, such as
        // "1e400", goes to is_finite, where strtod overflows it to infinity and it is refused.
        bool integer = true;
        if (peek() == '.') {
            ++m_at;
            integer = false;
            if (!digits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            integer = false;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            if (!digits())
                return false;
        }
        // Nineteen characters hold no integer beyond what 64 bits hold; longer ones are read as doubles.
        return (integer && m_at - start <= 19) || is_finite(m_text.substr(start, m_at - start));
    }

    [[nodiscard]] bool digits()
    {
        std::size_t const start = m_at;
        while (is_digit(peek()))
            ++m_at;
        return m_at > start;
    }

    [[nodiscard]] static bool is_finite(std::string_view number)
    {
        // The C locale is made once and reused, so the decimal point is '.' whatever locale the
        // process has set.
        static locale_t const c_locale = newlocale(LC_ALL_MASK, "C", locale_t {});
        // strtod_l needs a NUL-terminated copy, because the view would otherwise run on into the
        // rest of the text.
        std::string const text { number };
        return std::isfinite(strtod_l(text.c_str(), nullptr, c_locale));
    }

    std::string_view m_text;
    std::size_t m_at { 0 };
};

}

bool is_json(std::string_view text)
{
    std::vector<JsonMember> members;
    return Scanner(text).scan(members);
}

base::Result<std::vector<JsonMember>> top_level_members(std::string_view text)
{
    std::vector<JsonMember> members;
    if (!Scanner(text).scan(members))
        return base::Error::from_text(fault_of(text));
    // Scan has already accepted the text as one value. Here only its first non-space byte decides
    // whether that value is an object, so an array or a number gives "not an object".
    std::size_t const at = skip_spaces(text, 0);
    if (at >= text.size() || text[at] != '{')
        return base::Error::from_text("not an object");
    return members;
}

}
