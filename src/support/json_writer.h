// Writer: JSON text built token by token, compact (no white space between tokens) or indented.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick::json {

// The indented layout: every member and element on a line of its own, `spaces` spaces deeper than its container,
// one space after a key's colon, the closing bracket on a line of its own at the container's depth. An empty
// container stays "[]" or "{}"; no line feed follows the last token.
struct Indent {
    std::size_t spaces { 2 };
};

// The text of a writer that a command wrote its answer with, begun with what its answer follows (see
// AnswerWriter in command_dispatch.h); the answer carries it on as it is.
struct WrittenJson {
    std::string text;
};

// Strings are escaped as JSON requires (quotation mark, backslash, control characters); every other
// character, non-ASCII included, is written as itself. A text that is not valid UTF-8 is written in its
// lossy form (U+FFFD for each ill-formed part).
// Example: w.begin_object(); w.key("ok"); w.boolean(true); w.end_object(); gives {"ok":true}.
class Writer {
public:
    Writer() = default;
    explicit Writer(Indent indent) : m_indent(indent.spaces) { }
    // A compact writer whose text begins with `text`, which it writes after as if it were empty.
    [[nodiscard]] static Writer after(std::string text)
    {
        Writer writer;
        writer.m_out = std::move(text);
        return writer;
    }

    void null();
    void boolean(bool value);
    void unsigned_integer(std::uint64_t value);
    void signed_integer(std::int64_t value);
    // Not finite values are written as null.
    void floating(double value);
    void string(std::string_view text);

    void begin_array();
    void end_array();
    void begin_object();
    void end_object();
    // The next value written is this member's value.
    void key(std::string_view name);

    // Room for `bytes` of text ahead, so a large text is not copied as it grows. Room never written to
    // costs address space only.
    void reserve(std::size_t bytes) { m_out.reserve(bytes); }

    [[nodiscard]] std::string const& text() const { return m_out; }
    [[nodiscard]] std::string take() { return std::move(m_out); }

private:
    void separate();
    void close(char bracket);
    void append_string(std::string_view text);
    // The escape of a quotation mark, a backslash or a control character.
    void append_escape(unsigned char byte);

    std::string m_out;
    std::size_t m_indent { 0 };
    std::size_t m_depth { 0 };
    bool m_first { true };
    bool m_after_key { false };
};

}
