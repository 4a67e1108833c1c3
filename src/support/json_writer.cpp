/*
 * Writes JSON text into a string from a sequence of calls: begin and end calls for containers, key
 * before each object value, and one call for each scalar. separate runs before every key and value
 * and decides whether to write a comma and, when indenting, the line break. m_first and
 * m_after_key carry the position from one call to the next, so the calls must nest just as the
 * JSON does.
 */
#include "support/json_writer.h"

#include "support/json_number.h"
#include "support/text.h"

#include <charconv>
#include <cmath>

namespace tarnwick::json {

void Writer::separate()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (!m_first)
        m_out.push_back(',');
    m_first = false;
    // The outermost value gets no newline before it, because depth 0 is outside every container.
    if (m_indent != 0 && m_depth != 0) {
        m_out.push_back('\n');
        m_out.append(m_indent * m_depth, ' ');
    }
}

void Writer::close(char bracket)
{
    --m_depth;
    // An empty container still has m_first set, so it closes right away as []. With indent 2,
    // {"a":1} comes out as {, a newline, two spaces, "a": 1, a newline, then }.
    if (m_indent != 0 && !m_first) {
        m_out.push_back('\n');
        m_out.append(m_indent * m_depth, ' ');
    }
    m_out.push_back(bracket);
    // Clearing m_first here makes the next sibling of the closed container get its comma.
    m_first = false;
}

void Writer::null()
{
    separate();
    m_out += "null";
}

void Writer::boolean(bool value)
{
    separate();
    m_out += value ? "true" : "false";
}

void Writer::unsigned_integer(std::uint64_t value)
{
    separate();
    // Twenty-four bytes hold any 64-bit integer: up to twenty digits, or a sign and nineteen
    // digits.
    char buffer[24];
    auto const end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    m_out.append(buffer, end);
}

void Writer::signed_integer(std::int64_t value)
{
    separate();
    char buffer[24];
    auto const end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    m_out.append(buffer, end);
}

void Writer::floating(double value)
{
    // NaN and infinity are written as null.
    if (!std::isfinite(value)) {
        null();
        return;
    }
    separate();
    m_out += format_float(value);
}

void Writer::string(std::string_view text)
{
    separate();
    append_string(text);
}

void Writer::begin_array()
{
    separate();
    m_out.push_back('[');
    m_first = true;
    ++m_depth;
}

void Writer::end_array()
{
    close(']');
}

void Writer::begin_object()
{
    separate();
    m_out.push_back('{');
    m_first = true;
    ++m_depth;
}

void Writer::end_object()
{
    close('}');
}

void Writer::key(std::string_view name)
{
    separate();
    append_string(name);
    m_out.push_back(':');
    if (m_indent != 0)
        m_out.push_back(' ');
    // The value that follows skips the comma and indent, so it sits right after the colon.
    m_after_key = true;
}

void Writer::append_string(std::string_view text)
{
    std::size_t const start = m_out.size();
    m_out.push_back('"');
    // Bytes that need no escape go out as whole runs, each up to the next byte that does.
    std::size_t run = 0;
    bool checked = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto const byte = static_cast<unsigned char>(text[at]);
        // The UTF-8 check runs only once per string, at the first byte beyond ASCII, and covers
        // the rest of the text.
        if (byte >= 0x80 && !checked) {
            // Texts are valid UTF-8 by the time they are written; should one not be, the page still gets
            // valid JSON. What comes before the first byte beyond ASCII is valid as it is.
            if (!text::is_valid_utf8(text.substr(at))) {
                // Resizing back to start removes the opening quote and every run already written,
                // and then the lossy text is written in their place.
                m_out.resize(start);
                append_string(text::lossy_utf8(text));
                return;
            }
            checked = true;
        }
        // Only bytes below 0x20, the quote and the backslash end a run; DEL and bytes beyond ASCII
        // are copied raw.
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        m_out.append(text.data() + run, at - run);
        append_escape(byte);
        run = at + 1;
    }
    m_out.append(text.data() + run, text.size() - run);
    m_out.push_back('"');
}

void Writer::append_escape(unsigned char byte)
{
    static constexpr char HEX[] = "0123456789abcdef";
    switch (byte) {
    case '"': m_out += "\\\""; break;
    case '\\': m_out += "\\\\"; break;
    case '\b': m_out += "\\b"; break;
    case '\f': m_out += "\\f"; break;
    case '\n': m_out += "\\n"; break;
    case '\r': m_out += "\\r"; break;
    case '\t': m_out += "\\t"; break;
    default:
        m_out += "\\u00";
        m_out.push_back(HEX[byte >> 4]);
        m_out.push_back(HEX[byte & 0xf]);
    }
}

}
