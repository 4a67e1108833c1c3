/*
 * Checks the helpers that turn a search query into alternative forms to try. to_roman_numerals
 * replaces each digit run in a title with its roman numeral form, and roman_numerals_length must
 * predict the size of that result exactly. build_query_variants expands a query and an optional
 * year into an ordered list of query and year pairs. Each test walks a table of inputs and
 * compares every output with its expected row, using SCOPED_TRACE to name the failing input.
 */
#include "tmdb/query_variants.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// A digit run is converted only when it stands between word boundaries, so "R2D2" is left alone
// while the hyphen in "1999-2000" separates two runs. Leading zeros count for nothing ("007" gives
// VII, twenty digits ending in 1 give I). Zero, and any value past 4294967295, become an empty
// string rather than a numeral.
TEST(ToRomanNumerals, ReplacesDigitRunsBetweenWordBoundaries)
{
    struct Row {
        std::string text;
        std::string roman;
    };
    std::vector<Row> const rows = {
        { "Apollo 13", "Apollo XIII" },
        { "Rocky 2", "Rocky II" },
        { "Movie 4000", "Movie MMMM" },
        { "Movie 0", "Movie " },
        { "Movie 007", "Movie VII" },
        { "R2D2", "R2D2" },
        { "2 Fast 2 Furious", "II Fast II Furious" },
        { "Ocean's 11", "Ocean's XI" },
        { "1999-2000", "MCMXCIX-MM" },
        { "Film 1994", "Film MCMXCIV" },
        { "Film 3999", "Film MMMCMXCIX" },
        // The largest unsigned 32-bit number still converts; one more counts as 0.
        { "Film 4294967296", "Film " },
        { "Film 00000000000000000001", "Film I" },
        // A non-ASCII digit run is a match but no number.
        { "Film \u0663", "Film " },
        { "No digits here", "No digits here" },
        { "", "" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(to_roman_numerals(row.text), row.roman);
        // Checking the length for every row keeps the two functions in step, so a caller can size
        // or limit a result without building it first.
        EXPECT_EQ(roman_numerals_length(row.text), row.roman.size());
    }
}

// 4294967295 is 4294967 thousands plus 295, so the result is that many M's followed by CCXCV (200
// + 90 + 5), over four million bytes in total.
TEST(ToRomanNumerals, StaysExactForTheLargestNumber)
{
    std::string const roman = to_roman_numerals("4294967295");
    EXPECT_EQ(roman, std::string(4'294'967, 'M') + "CCXCV");
    EXPECT_EQ(roman_numerals_length("4294967295"), roman.size());
}

// The expected order is the full query, then its roman form, then its first two words, then its
// first three words. Each of these is tried with the year before it is tried without one. The
// shortened forms keep the digits as written ("Ocean's 11", not "Ocean's XI"). They are joined by
// single spaces, and they are left out when they would repeat the query, as for "heat" or "Movie
// 2042000".
TEST(BuildQueryVariants, TriesTheQueryItsRomanFormAndItsFirstWordsEachWithTheYearFirst)
{
    using Variants = std::vector<QueryVariant>;
    // An empty optional marks a variant that is tried without a year.
    std::optional<std::string> const none;
    struct Row {
        std::string query;
        std::optional<std::string> year;
        Variants variants;
    };
    // In the roman limit rows, "Movie " plus 2042 M's is 2048 bytes and is kept, while 2043 M's
    // would make 2049 bytes and no variant is built. A year of 1999 does not bring the
    // four-million-byte form back.
    std::vector<Row> const rows = {
        { "Rocky 2", "1979", Variants { { "Rocky 2", "1979" }, { "Rocky 2", none }, { "Rocky II", "1979" }, { "Rocky II", none } } },
        { "The Lord of the Rings", none,
            Variants { { "The Lord of the Rings", none }, { "The Lord", none }, { "The Lord of", none } } },
        { "The Lord of the Rings", "2001",
            Variants { { "The Lord of the Rings", "2001" }, { "The Lord of the Rings", none }, { "The Lord", "2001" },
                { "The Lord", none }, { "The Lord of", "2001" }, { "The Lord of", none } } },
        { "Ocean's 11 Heist Night", "2001",
            Variants { { "Ocean's 11 Heist Night", "2001" }, { "Ocean's 11 Heist Night", none },
                { "Ocean's XI Heist Night", "2001" }, { "Ocean's XI Heist Night", none }, { "Ocean's 11", "2001" },
                { "Ocean's 11", none }, { "Ocean's 11 Heist", "2001" }, { "Ocean's 11 Heist", none } } },
        // An empty year is a year; letter case and inner white space of the query are kept in its own variant.
        { "heat", "", Variants { { "heat", "" }, { "heat", none } } },
        { "Three  Word\tTitle", none, Variants { { "Three  Word\tTitle", none }, { "Three Word", none } } },
        { "", none, Variants { { "", none } } },
        // A roman form of up to MAX_ROMAN_QUERY_BYTES is tried; a longer one is not built at all.
        { "Movie 2042000", none, Variants { { "Movie 2042000", none }, { "Movie " + std::string(2042, 'M'), none } } },
        { "Movie 2043000", none, Variants { { "Movie 2043000", none } } },
        { "Movie 4294967295", "1999", Variants { { "Movie 4294967295", "1999" }, { "Movie 4294967295", none } } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.query + " / " + row.year.value_or("none"));
        EXPECT_EQ(build_query_variants(row.query, row.year), row.variants);
    }
}

}
