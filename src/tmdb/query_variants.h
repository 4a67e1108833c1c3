// The query variants of a title lookup: the title as cleaned, its roman-numeral form and its first words,
// each with and without the year.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct RomanNumeral {
    std::uint32_t value;
    std::string_view numeral;
};

// The numeral table, largest value first, as the greedy conversion walks it.
inline constexpr std::array<RomanNumeral, 13> ROMAN_NUMERALS = { {
    { 1000, "M" }, { 900, "CM" }, { 500, "D" }, { 400, "CD" }, { 100, "C" }, { 90, "XC" }, { 50, "L" },
    { 40, "XL" }, { 10, "X" }, { 9, "IX" }, { 5, "V" }, { 4, "IV" }, { 1, "I" },
} };

// Roman variants whose query would be longer than this are not tried: a digit run near 4294967295 would
// become millions of "M"s.
inline constexpr std::size_t MAX_ROMAN_QUERY_BYTES = 2048;

// One search to try: a query and, when the search is narrowed by it, a year.
struct QueryVariant {
    std::string query;
    std::optional<std::string> year;

    bool operator==(QueryVariant const&) const = default;
};

// `text` with every run of digits between word boundaries replaced by its roman numeral: 'Apollo 13' gives
// 'Apollo XIII'. A run that is not an unsigned 32-bit number in ASCII digits counts as 0, which gives "".
[[nodiscard]] std::string to_roman_numerals(std::string_view text);

// The byte length of to_roman_numerals(text), computed without building the text.
[[nodiscard]] std::size_t roman_numerals_length(std::string_view text);

// The variants in the order they are tried: the query, its roman form when that differs (and is not longer
// than MAX_ROMAN_QUERY_BYTES), its first two words when it has three or more, its first three words when it
// has four or more; each first with `year` when there is one, then without.
[[nodiscard]] std::vector<QueryVariant> build_query_variants(std::string_view query, std::optional<std::string> const& year);

}
