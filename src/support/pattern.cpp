/*
 * Compiles patterns by first rewriting "\w", "\W", "\s", "\S", "\b" and "\B" into explicit Unicode
 * classes and lookarounds, then handing the result to PCRE2 in UTF and UCP mode. Each matching
 * call wraps its subject in a Subject, which swaps ill-formed UTF-8 for its lossy form, and makes
 * fresh match data from the shared compiled code. find_all and the three replace functions all go
 * through for_each_match, which decides how empty matches advance the search. Captures keeps a
 * view of the caller's text plus its own copy of any lossy form, and group text is resolved
 * against whichever of the two was matched.
 */
#include "support/pattern.h"

#include "support/text.h"

#include "base/fatal.h"

// The code unit width must be set before pcre2.h is included, so that the unsuffixed names such as
// pcre2_code select the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>


namespace tarnwick {

namespace {

// Word characters: letters, marks, decimal digits and connector punctuation.
constexpr std::string_view WORD_ITEMS = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}";
// White_Space: the Zs space separators plus tab to carriage return, next line, and the line and paragraph
// separators. The list ends in a class escape, so a "-" written after "\s" stays a literal, as in PCRE2.
constexpr std::string_view SPACE_ITEMS = "\\x{9}-\\x{D}\\x{85}\\x{2028}\\x{2029}\\p{Zs}";

// For example, word_class() gives "[\p{L}\p{M}\p{Nd}\p{Pc}]".
std::string word_class() { return "[" + std::string(WORD_ITEMS) + "]"; }
std::string not_word_class() { return "[^" + std::string(WORD_ITEMS) + "]"; }
std::string space_class() { return "[" + std::string(SPACE_ITEMS) + "]"; }
std::string not_space_class() { return "[^" + std::string(SPACE_ITEMS) + "]"; }

// A boundary is a position where exactly one side is a word character. A lookbehind fails at the
// start and a lookahead at the end, so both ends count as non-word sides: in "a b" the positions
// 0, 1, 2 and 3 are all boundaries.
std::string word_boundary()
{
    auto const word = word_class();
    return "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
}

// The complement of word_boundary: both sides are word characters, or neither is.
std::string not_word_boundary()
{
    auto const word = word_class();
    return "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";
}

// Copies a "\Q…\E" run starting at `pos` unchanged (its text is literal) and moves `pos` past it.
void copy_quoted(std::string_view source, std::size_t& pos, std::string& out)
{
    // The search starts after the "\Q" itself. An unterminated "\Q" quotes everything to the end
    // of the pattern.
    auto const end = source.find("\\E", pos + 2);
    std::size_t const stop = end == std::string_view::npos ? source.size() : end + 2;
    out.append(source.substr(pos, stop - pos));
    pos = stop;
}

// Copies an escape that needs no rewriting: "\c" takes one more character, every other escape one.
void copy_escape(std::string_view source, std::size_t& pos, std::string& out)
{
    // Only two bytes are taken for a longer escape such as "\x{41}", and the caller copies its
    // tail as plain characters, which gives back the same text. The clamp covers a "\c" at the
    // very end: for "a\c" at pos 1 the length drops from 3 to 2.
    std::size_t length = source[pos + 1] == 'c' ? 3 : 2;
    if (pos + length > source.size())
        length = source.size() - pos;
    out.append(source.substr(pos, length));
    pos += length;
}

// Rewrites one character class starting at the "[" at `pos`. "\w" and "\s" become their items; "\W" and "\S"
// cannot be items of a class, so a class holding them becomes the equivalent alternation or lookarounds.
void rewrite_class(std::string_view source, std::size_t& pos, std::string& out)
{
    std::size_t const class_start = pos;
    std::size_t i = pos + 1;
    bool negated = false;
    if (i < source.size() && source[i] == '^') {
        negated = true;
        ++i;
    }
    std::string items;
    // A "]" right after "[" or "[^" is a literal item, not the end of the class.
    if (i < source.size() && source[i] == ']') {
        items.push_back(']');
        ++i;
    }
    bool not_word = false;
    bool not_space = false;
    bool closed = false;
    while (i < source.size()) {
        char const c = source[i];
        if (c == ']') {
            closed = true;
            ++i;
            break;
        }
        // POSIX items such as "[:alpha:]" are copied whole, so their own "]" does not close the
        // class. When no terminator follows, the "[" falls through and is kept as a plain item.
        if (c == '[' && i + 1 < source.size() && (source[i + 1] == ':' || source[i + 1] == '.' || source[i + 1] == '=')) {
            char const terminator[] = { source[i + 1], ']', '\0' };
            auto const end = source.find(terminator, i + 2);
            if (end != std::string_view::npos) {
                items.append(source.substr(i, end + 2 - i));
                i = end + 2;
                continue;
            }
        }
        if (c == '\\' && i + 1 < source.size()) {
            switch (source[i + 1]) {
            case 'w':
                items.append(WORD_ITEMS);
                i += 2;
                continue;
            case 's':
                items.append(SPACE_ITEMS);
                i += 2;
                continue;
            case 'W':
                not_word = true;
                i += 2;
                continue;
            case 'S':
                not_space = true;
                i += 2;
                continue;
            case 'Q':
                copy_quoted(source, i, items);
                continue;
            default:
                copy_escape(source, i, items);
                continue;
            }
        }
        items.push_back(c);
        ++i;
    }
    pos = i;
    // At this point i has reached the end of the source, so the whole rest of the pattern is
    // copied.
    if (!closed) {
        // Left as written, so that PCRE2 reports the missing "]".
        out.append(source.substr(class_start));
        return;
    }
    // With no "\W" or "\S", the class stays a single class: "[\w-]" becomes
    // "[\p{L}\p{M}\p{Nd}\p{Pc}-]".
    if (!not_word && !not_space) {
        out.push_back('[');
        if (negated)
            out.push_back('^');
        out.append(items);
        out.push_back(']');
        return;
    }
    // Once the class is split up, a leading "^" of the remaining items would read as a negation.
    if (!items.empty() && items.front() == '^')
        items.insert(items.begin(), '\\');
    // A positive class is the union of its parts. For example, "[a\W]" becomes
    // "(?:[a]|[^\p{L}\p{M}\p{Nd}\p{Pc}])".
    if (!negated) {
        out.append("(?:");
        std::string separator;
        if (!items.empty()) {
            out.append("[" + items + "]");
            separator = "|";
        }
        if (not_word) {
            out.append(separator + not_word_class());
            separator = "|";
        }
        if (not_space)
            out.append(separator + not_space_class());
        out.push_back(')');
        return;
    }
    // A negated class matches a character that is none of its items, not a non-word character (so
    // a word character), and not a non-space character (so a space). Each condition is a
    // lookahead, and "(?s:.)" then consumes that one character, including a line feed. For
    // example, "[^a\S]" becomes "(?:(?![a])(?=[…space items…])(?s:.))".
    out.append("(?:");
    if (!items.empty())
        out.append("(?![" + items + "])");
    if (not_word)
        out.append("(?=" + word_class() + ")");
    if (not_space)
        out.append("(?=" + space_class() + ")");
    out.append("(?s:.))");
}

// Rewrites "\b", "\B", "\w", "\W", "\s" and "\S" into the language's explicit forms; all else is copied.
std::string rewrite(std::string_view source)
{
    std::string out;
    out.reserve(source.size() * 2);
    std::size_t i = 0;
    while (i < source.size()) {
        char const c = source[i];
        // A backslash that is the last character falls through to the plain copy below.
        if (c == '\\' && i + 1 < source.size()) {
            switch (source[i + 1]) {
            case 'w':
                out.append(word_class());
                i += 2;
                continue;
            case 'W':
                out.append(not_word_class());
                i += 2;
                continue;
            case 's':
                out.append(space_class());
                i += 2;
                continue;
            case 'S':
                out.append(not_space_class());
                i += 2;
                continue;
            case 'b':
                out.append(word_boundary());
                i += 2;
                continue;
            case 'B':
                out.append(not_word_boundary());
                i += 2;
                continue;
            case 'Q':
                copy_quoted(source, i, out);
                continue;
            default:
                copy_escape(source, i, out);
                continue;
            }
        }
        // Classes go through rewrite_class, so escapes inside them are expanded as class items
        // rather than as nested classes.
        if (c == '[') {
            rewrite_class(source, i, out);
            continue;
        }
        // A comment group is copied up to its first ")", so escapes or a "[" inside it are not
        // rewritten.
        if (source.substr(i, 3) == "(?#") {
            auto const end = source.find(')', i);
            std::size_t const stop = end == std::string_view::npos ? source.size() : end + 1;
            out.append(source.substr(i, stop - i));
            i = stop;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// The subject as matched: the caller's text, or its lossy form when that is not valid UTF-8.
struct Subject {
    // view points either at the caller's bytes or into lossy. Copying is deleted, and with it the
    // implicit move, because a copy's view would still point into the source object's lossy
    // string.
    explicit Subject(std::string_view bytes)
    {
        if (text::is_valid_utf8(bytes)) {
            view = bytes;
            return;
        }
        lossy = text::lossy_utf8(bytes);
        view = *lossy;
    }
    Subject(Subject const&) = delete;
    Subject& operator=(Subject const&) = delete;

    std::string_view view;
    std::optional<std::string> lossy;
};

}

namespace detail {

// The sole owner of the compiled code, freed when the last Pattern sharing it goes away. Copying
// is deleted so the code is freed only once.
struct CompiledPattern {
    explicit CompiledPattern(pcre2_code* compiled) : code(compiled) { }
    ~CompiledPattern() { pcre2_code_free(code); }
    CompiledPattern(CompiledPattern const&) = delete;
    CompiledPattern& operator=(CompiledPattern const&) = delete;

    pcre2_code* code;
};

}

namespace {

// Matches from `start` with this call's match data; the subject is known to be valid UTF-8.
std::optional<Span> match_at(pcre2_code const* code, std::string_view subject, std::size_t start, pcre2_match_data* data)
{
    // PCRE2_NO_UTF_CHECK relies on Subject having already made the text valid UTF-8, and on start
    // lying on a character boundary. Every negative result, whether "no match" or an engine error,
    // comes back as nothing.
    int const rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
        PCRE2_NO_UTF_CHECK, data, nullptr);
    if (rc < 0)
        return std::nullopt;
    PCRE2_SIZE const* ovector = pcre2_get_ovector_pointer(data);
    return Span { ovector[0], ovector[1] };
}

Captures captures_of(Subject const& subject, std::string_view original, pcre2_match_data* data)
{
    // The count comes from match data sized from the pattern, so it is the number of groups plus
    // one for group 0. A group that took no part in the match is marked PCRE2_UNSET.
    std::uint32_t const count = pcre2_get_ovector_count(data);
    PCRE2_SIZE const* ovector = pcre2_get_ovector_pointer(data);
    std::vector<std::optional<Span>> groups;
    groups.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET)
            groups.emplace_back(std::nullopt);
        else
            groups.emplace_back(Span { ovector[2 * i], ovector[2 * i + 1] });
    }
    // The Captures receives the caller's text and its own copy of the lossy form, so its group
    // text does not depend on this Subject. When no lossy form was made, it views the caller's
    // storage, which must outlive it.
    return Captures(original, subject.lossy, std::move(groups));
}

// Moves one code point past pos, so a retried search never starts inside a multi-byte character.
std::size_t next_char_offset(std::string_view text, std::size_t pos)
{
    (void)text::next_code_point(text, pos);
    return pos;
}

// Calls `on_match` for every match of find_all, with the match data still holding that match's groups.
template<typename OnMatch>
void for_each_match(pcre2_code const* code, std::string_view subject, OnMatch&& on_match)
{
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    std::size_t start = 0;
    std::optional<std::size_t> last_end;
    // The bound allows one last search at subject.size(), where an empty match can still be found.
    while (start <= subject.size()) {
        auto found = match_at(code, subject, start, data.get());
        if (!found)
            return;
        // An empty match where the previous match ended is retried one character further on. With
        // "a*" on "ab": [0,1] is reported, then [1,1] is skipped in favour of [2,2]. With "a*" on
        // "ba": [0,0] is reported, then [1,2], and the empty match at 2 ends the loop.
        if (found->start == found->end && last_end == found->end) {
            if (found->end >= subject.size())
                return;
            found = match_at(code, subject, next_char_offset(subject, found->end), data.get());
            if (!found)
                return;
        }
        on_match(*found, data.get());
        last_end = found->end;
        start = found->end;
    }
}

}

Captures::Captures(std::string_view subject, std::optional<std::string> lossy_subject, std::vector<std::optional<Span>> groups)
    : m_subject(subject)
    , m_lossy_subject(std::move(lossy_subject))
    , m_groups(std::move(groups))
{
}

// An index past the last group gives nothing, the same as a group that did not take part.
std::optional<Span> Captures::span(std::size_t index) const
{
    if (index >= m_groups.size())
        return std::nullopt;
    return m_groups[index];
}

std::optional<std::string_view> Captures::group(std::size_t index) const
{
    auto const found = span(index);
    if (!found)
        return std::nullopt;
    // Offsets refer to the matched text, so for ill-formed input they index the lossy form.
    return subject().substr(found->start, found->end - found->start);
}

std::string_view Captures::subject() const
{
    if (m_lossy_subject)
        return *m_lossy_subject;
    return m_subject;
}

Pattern::Pattern(std::shared_ptr<detail::CompiledPattern const> compiled)
    : m_compiled(std::move(compiled))
{
}

base::Result<Pattern> Pattern::compile(std::string_view source)
{
    std::string const rewritten = rewrite(source);
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // A line feed is the only newline, so "." excludes only a line feed. PCRE2_DOLLAR_ENDONLY
    // stops "$" from also matching before a final line feed. PCRE2_UCP makes "\d" and caseless
    // matching use Unicode properties.
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rewritten.data()), rewritten.size(),
        PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error_code, &error_offset, context);
    pcre2_compile_context_free(context);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error_code, message, sizeof message);
        return base::Result<Pattern>::failure(reinterpret_cast<char const*>(message));
    }
    // Without the JIT the interpreter gives the same results, only slower.
    (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    // Copies of the returned Pattern share this one compiled code through the shared_ptr.
    return Pattern(std::make_shared<detail::CompiledPattern const>(code));
}

std::string Pattern::escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        // Every printable ASCII punctuation byte is escaped, since a backslash before any
        // non-alphanumeric ASCII character is a literal in PCRE2. Letters, digits, spaces and the
        // bytes of multi-byte UTF-8 are left as they are: "a.b" becomes "a\.b".
        bool const ascii_punctuation = (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`')
            || (c >= '{' && c <= '~');
        if (ascii_punctuation)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

bool Pattern::is_match(std::string_view subject) const
{
    Subject const text(subject);
    MatchData data(pcre2_match_data_create_from_pattern(m_compiled->code, nullptr));
    return match_at(m_compiled->code, text.view, 0, data.get()).has_value();
}

std::optional<Captures> Pattern::find(std::string_view subject) const
{
    Subject const text(subject);
    MatchData data(pcre2_match_data_create_from_pattern(m_compiled->code, nullptr));
    if (!match_at(m_compiled->code, text.view, 0, data.get()))
        return std::nullopt;
    return captures_of(text, subject, data.get());
}

std::vector<Captures> Pattern::find_all(std::string_view subject) const
{
    Subject const text(subject);
    std::vector<Captures> matches;
    for_each_match(m_compiled->code, text.view, [&](Span, pcre2_match_data* data) {
        matches.push_back(captures_of(text, subject, data));
    });
    return matches;
}

std::string Pattern::replace_first(std::string_view subject, std::string_view replacement) const
{
    Subject const text(subject);
    MatchData data(pcre2_match_data_create_from_pattern(m_compiled->code, nullptr));
    auto const found = match_at(m_compiled->code, text.view, 0, data.get());
    // With no match the result is the text as matched, which for ill-formed input is its lossy
    // form, not the caller's bytes.
    if (!found)
        return std::string(text.view);
    std::string out;
    out.reserve(text.view.size() + replacement.size());
    out.append(text.view.substr(0, found->start));
    out.append(replacement);
    out.append(text.view.substr(found->end));
    return out;
}

std::string Pattern::replace_all(std::string_view subject, std::string_view replacement) const
{
    Subject const text(subject);
    std::string out;
    std::size_t copied = 0;
    for_each_match(m_compiled->code, text.view, [&](Span found, pcre2_match_data*) {
        // Matches arrive in increasing order without overlap, so found.start is never below
        // copied. With "a*" on "ba" and replacement "-", the result is "-b-".
        out.append(text.view.substr(copied, found.start - copied));
        out.append(replacement);
        copied = found.end;
    });
    out.append(text.view.substr(copied));
    return out;
}

std::string Pattern::replace_all_with(std::string_view subject,
    std::function<std::string(Captures const&)> const& replacement) const
{
    Subject const text(subject);
    std::string out;
    std::size_t copied = 0;
    for_each_match(m_compiled->code, text.view, [&](Span found, pcre2_match_data* data) {
        out.append(text.view.substr(copied, found.start - copied));
        // The Captures is built while the match data still holds this match; the next search
        // overwrites it.
        out.append(replacement(captures_of(text, subject, data)));
        copied = found.end;
    });
    out.append(text.view.substr(copied));
    return out;
}

Pattern compile_fixed_pattern(std::string_view source)
{
    auto compiled = Pattern::compile(source);
    // The PCRE2 message and the pattern itself go into the fatal message.
    if (!compiled)
        base::fatal("fixed pattern does not compile: " + std::string(source) + ": " + compiled.error());
    return std::move(compiled).value();
}

}
