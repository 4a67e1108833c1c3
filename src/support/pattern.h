// Pattern: a compiled regular expression of the engine's pattern language, on PCRE2.
//
// The language: UTF-8 text, leftmost-first matching, "\d" any decimal digit, "\s" White_Space, word
// characters (for "\w" and "\b") letters, marks, decimal digits and connector punctuation, "(?i)" simple case
// folding, "." anything but a line feed, "$" only at the very end. PCRE2 alone differs in "\w", "\b" and "\s",
// so those are rewritten into explicit classes when a pattern is compiled.
//
// A Pattern is immutable once compiled: copies share the compiled code, and any number of threads may match
// with it at once (each call uses its own match data). Subjects that are not valid UTF-8 are matched in their
// lossy form (text::lossy_utf8), and every offset refers to that form.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A byte range [start, end) of the matched subject.
struct Span {
    std::size_t start { 0 };
    std::size_t end { 0 };
};

// One match: the spans of the whole match (group 0) and of every capture group.
class Captures {
public:
    Captures(std::string_view subject, std::optional<std::string> lossy_subject, std::vector<std::optional<Span>> groups);

    // The number of groups, the whole match included.
    [[nodiscard]] std::size_t size() const { return m_groups.size(); }
    // The span of group `index`, or nothing when that group took no part in the match.
    [[nodiscard]] std::optional<Span> span(std::size_t index) const;
    // The text of group `index`, or nothing when that group took no part in the match.
    [[nodiscard]] std::optional<std::string_view> group(std::size_t index) const;
    // The text that was matched against: the subject, or its lossy form when it was not valid UTF-8.
    [[nodiscard]] std::string_view subject() const;

private:
    std::string_view m_subject;
    std::optional<std::string> m_lossy_subject;
    std::vector<std::optional<Span>> m_groups;
};

namespace detail {
struct CompiledPattern;
}

class Pattern {
public:
    // Compiles `source`; a pattern that does not compile gives PCRE2's message for it.
    [[nodiscard]] static base::Result<Pattern> compile(std::string_view source);

    // `text` with every character of special meaning escaped, so it matches itself literally.
    [[nodiscard]] static std::string escape(std::string_view text);

    // True when the pattern matches anywhere in `subject`.
    [[nodiscard]] bool is_match(std::string_view subject) const;

    // The leftmost-first match in `subject` with its groups, or nothing.
    [[nodiscard]] std::optional<Captures> find(std::string_view subject) const;

    // Every match from left to right, without overlap. An empty match right where the previous match ended
    // is not reported; after an empty match the search goes on one character further.
    [[nodiscard]] std::vector<Captures> find_all(std::string_view subject) const;

    // `subject` with its first match replaced by `replacement`, inserted literally.
    [[nodiscard]] std::string replace_first(std::string_view subject, std::string_view replacement) const;

    // `subject` with every match of find_all replaced by `replacement`, inserted literally.
    [[nodiscard]] std::string replace_all(std::string_view subject, std::string_view replacement) const;

    // `subject` with every match of find_all replaced by what `replacement` makes of it.
    [[nodiscard]] std::string replace_all_with(std::string_view subject,
        std::function<std::string(Captures const&)> const& replacement) const;

private:
    explicit Pattern(std::shared_ptr<detail::CompiledPattern const> compiled);

    std::shared_ptr<detail::CompiledPattern const> m_compiled;
};

// Compiles one of the program's own fixed patterns; one that does not compile is a fatal internal error.
[[nodiscard]] Pattern compile_fixed_pattern(std::string_view source);

}
