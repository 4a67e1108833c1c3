/*
 * Expands a cleaned title into the ordered list of searches to try. One shared compiled pattern
 * finds digit runs between word boundaries, and a greedy walk of ROMAN_NUMERALS converts each run.
 * roman_numerals_length repeats that walk without building text, so an oversized result is refused
 * before it exists. build_query_variants then appends the roman form and shorter word prefixes,
 * each paired with and without the year.
 */
#include "tmdb/query_variants.h"

#include "support/pattern.h"
#include "support/text.h"

#include <limits>

namespace tarnwick {

namespace {

constexpr std::string_view DIGIT_RUN_PATTERN = "\\b(\\d+)\\b";

Pattern const& digit_run_pattern()
{
    // Compiled once, on the first call, and shared by every later call.
    static Pattern const pattern = compile_fixed_pattern(DIGIT_RUN_PATTERN);
    return pattern;
}

// The run as an unsigned 32-bit decimal number; 0 when it is too large or holds a digit outside ASCII.
std::uint32_t digit_run_value(std::string_view digits)
{
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // The value is checked after each digit, so the 64-bit value stays below 10 × 4294967295 +
        // 10 and cannot wrap; '4294967296' gives 0.
        if (value > std::numeric_limits<std::uint32_t>::max())
            return 0;
    }
    return static_cast<std::uint32_t>(value);
}

std::string numeral_of(std::uint32_t value)
{
    std::string numeral;
    for (auto const& row : ROMAN_NUMERALS) {
        // The walk is greedy: 14 takes X, then IV, giving 'XIV'. A value of 0 matches no row and
        // gives the empty string.
        while (value >= row.value) {
            numeral.append(row.numeral);
            value -= row.value;
        }
    }
    return numeral;
}

std::size_t numeral_length(std::uint32_t value)
{
    std::size_t length = 0;
    for (auto const& row : ROMAN_NUMERALS) {
        // This counts the same greedy rows without building the text: 1994 gives M, CM, XC and IV,
        // which is 1 + 2 + 2 + 2 = 7 bytes.
        length += value / row.value * row.numeral.size();
        value %= row.value;
    }
    return length;
}

std::string_view digits_of(Captures const& match)
{
    // A match without group 1 counts as an empty run, which converts to 0 and then to the empty
    // numeral.
    return match.group(1).value_or(std::string_view {});
}

void add_with_and_without_year(std::vector<QueryVariant>& variants, std::string query, std::optional<std::string> const& year)
{
    // The search narrowed by the year is added first, so it is tried before the bare query.
    if (year)
        variants.push_back({ query, year });
    variants.push_back({ std::move(query), std::nullopt });
}

std::string first_words(std::vector<std::string_view> const& words, std::size_t count)
{
    std::string joined;
    // `count` must not exceed the number of words; build_query_variants checks the word count
    // before calling.
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            joined.push_back(' ');
        joined.append(words[i]);
    }
    return joined;
}

}

std::string to_roman_numerals(std::string_view text)
{
    return digit_run_pattern().replace_all_with(text, [](Captures const& match) { return numeral_of(digit_run_value(digits_of(match))); });
}

std::size_t roman_numerals_length(std::string_view text)
{
    auto const matches = digit_run_pattern().find_all(text);
    if (matches.empty())
        return text.size();
    // The count starts from the length of the whole subject and is adjusted for each run: 'Rocky
    // 4' is 7 bytes, minus 1 digit plus 2 bytes for 'IV', giving 8.
    std::size_t length = matches.front().subject().size();
    for (auto const& match : matches) {
        auto const digits = digits_of(match);
        length = length - digits.size() + numeral_length(digit_run_value(digits));
    }
    return length;
}

std::vector<QueryVariant> build_query_variants(std::string_view query, std::optional<std::string> const& year)
{
    std::vector<QueryVariant> variants;
    add_with_and_without_year(variants, std::string(query), year);

    // The length test comes first, so a run such as 4000000000 is never expanded into its millions
    // of 'M's.
    if (roman_numerals_length(query) <= MAX_ROMAN_QUERY_BYTES) {
        std::string roman = to_roman_numerals(query);
        // A title without digit runs converts to itself and adds no duplicate variants.
        if (roman != query)
            add_with_and_without_year(variants, std::move(roman), year);
    }

    auto const words = text::split_white_space(query);
    // For example, 'The Lord of the Rings' (five words) adds 'The Lord', then 'The Lord of'.
    if (words.size() >= 3)
        add_with_and_without_year(variants, first_words(words, 2), year);
    if (words.size() >= 4)
        add_with_and_without_year(variants, first_words(words, 3), year);
    return variants;
}

}
