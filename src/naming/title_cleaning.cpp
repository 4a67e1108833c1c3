#include "naming/title_cleaning.h"

#include "support/text.h"


namespace tarnwick {

namespace {

constexpr std::string_view YEAR_DETECT_PATTERN = "(?:^|[\\.\\s\\-_\\(\\[])((?:19|20)\\d{2})(?:$|[\\.\\s\\-_\\)\\]])";
constexpr std::string_view YEAR_CUT_PATTERN = "\\s*[\\(\\[]?(?:19|20)\\d{2}[\\)\\]]?.*$";
constexpr std::string_view BRACKET_PATTERN = "[\\[\\(][^\\]\\)]*[\\]\\)]";

// Both year patterns need "19" or "20" in the text; without either they cannot match.
bool may_hold_year(std::string_view text)
{
    return text.find("19") != std::string_view::npos || text.find("20") != std::string_view::npos;
}

std::uint64_t mask_bit(char c)
{
    return std::uint64_t { 1 } << (static_cast<unsigned char>(c) & 63);
}

// The text as the literal prefilter sees it: ASCII lower-cased, KELVIN SIGN as "k" and LONG S as "s" (the only
// characters outside ASCII that simple case folding equates with ASCII letters), anything else outside ASCII
// as one byte 0x80, which no literal holds. One byte per character keeps a match a contiguous run.
std::string fold_for_prefilter(std::string_view text, std::uint64_t& mask)
{
    std::string folded;
    folded.reserve(text.size());
    mask = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto const byte = static_cast<unsigned char>(text[pos]);
        char c;
        if (byte < 0x80) {
            c = text::ascii_lower(static_cast<char>(byte));
            ++pos;
        } else {
            char32_t const code_point = text::next_code_point(text, pos);
            c = code_point == U'\u212A' ? 'k' : code_point == U'\u017F' ? 's' : static_cast<char>(0x80);
        }
        folded.push_back(c);
        mask |= mask_bit(c);
    }
    return folded;
}

// The pattern "(?i)\b{word}\b" of one word, or nothing when it does not compile.
std::optional<detail::WordPattern> word_pattern(std::string_view word)
{
    auto compiled = Pattern::compile("(?i)\\b" + Pattern::escape(word) + "\\b");
    if (!compiled)
        return std::nullopt;
    detail::WordPattern result { std::move(compiled).value(), std::nullopt, 0 };
    if (text::is_ascii(word)) {
        std::uint64_t mask = 0;
        result.literal = fold_for_prefilter(word, mask);
        result.literal_mask = mask;
    }
    return result;
}

std::vector<detail::WordPattern> const& release_token_patterns()
{
    static std::vector<detail::WordPattern> const patterns = [] {
        std::vector<detail::WordPattern> compiled;
        for (auto token : RELEASE_TOKENS) {
            auto pattern = word_pattern(token);
            if (pattern)
                compiled.push_back(std::move(*pattern));
        }
        return compiled;
    }();
    return patterns;
}

// The title being cleaned, with its folded form kept current for the word prefilter.
class Title {
public:
    explicit Title(std::string text) : m_text(std::move(text)) { refold(); }

    // Replaces every match of the word's pattern by one space.
    void remove_word(detail::WordPattern const& word)
    {
        if (word.literal) {
            if ((word.literal_mask & ~m_mask) != 0 || m_folded.find(*word.literal) == std::string::npos)
                return;
        }
        auto replaced = word.pattern.replace_all(m_text, " ");
        if (replaced == m_text)
            return;
        m_text = std::move(replaced);
        refold();
    }

    [[nodiscard]] std::string const& text() const { return m_text; }

private:
    void refold() { m_folded = fold_for_prefilter(m_text, m_mask); }

    std::string m_text;
    std::string m_folded;
    std::uint64_t m_mask { 0 };
};

}

LearnedWords::LearnedWords(std::vector<std::string> const& words)
{
    m_patterns.reserve(words.size());
    for (auto const& word : words) {
        auto pattern = word_pattern(word);
        if (pattern)
            m_patterns.push_back(std::move(*pattern));
    }
}

std::optional<std::string> detect_year(std::string_view stem)
{
    static Pattern const pattern = compile_fixed_pattern(YEAR_DETECT_PATTERN);
    if (!may_hold_year(stem))
        return std::nullopt;
    auto const found = pattern.find(stem);
    if (!found)
        return std::nullopt;
    return std::string(*found->group(1));
}

std::string clean_stem(std::string_view stem, LearnedWords const& learned)
{
    static Pattern const year_cut = compile_fixed_pattern(YEAR_CUT_PATTERN);
    static Pattern const brackets = compile_fixed_pattern(BRACKET_PATTERN);

    std::string spaced(stem);
    std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '.' || c == '_'; }, ' ');
    if (may_hold_year(spaced))
        spaced = year_cut.replace_first(spaced, "");

    Title title(std::move(spaced));
    for (auto const& token : release_token_patterns())
        title.remove_word(token);
    for (auto const& word : learned.patterns())
        title.remove_word(word);

    std::string_view text = title.text();
    std::string unbracketed;
    bool const may_hold_brackets = text.find_first_of("[(") != std::string_view::npos
        && text.find_first_of("])") != std::string_view::npos;
    if (may_hold_brackets) {
        unbracketed = brackets.replace_all(text, " ");
        text = unbracketed;
    }
    return text::collapse_white_space_runs(text::trim(text));
}

}
