/*
 * Tests of the byte_order helpers, each checked against a plain reference. prefix_key comparisons
 * are checked against expected orderings, sort_by_bytes against std::stable_sort using
 * std::string's own <, arrange against every permutation of six records, and ranks against the
 * pairwise order of the texts. The table-driven tests label each row with SCOPED_TRACE, so a
 * failure names its case.
 */
#include "support/byte_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <numeric>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// prefix_key takes the first eight bytes, padded with zero bytes: "Zebra" sorts before "apple"
// because 'Z' is 0x5A and 'a' is 0x61.
TEST(PrefixKey, OrdersAsTheFirstEightBytes)
{
    struct Row {
        std::string a;
        std::string b;
        std::strong_ordering expected;
    };
    std::vector<Row> const rows = {
        { "", "a", std::strong_ordering::less },
        { "abc", "abd", std::strong_ordering::less },
        { "Zebra", "apple", std::strong_ordering::less },
        // Bytes are unsigned: a byte above 0x7F orders after every ASCII byte.
        { "\x7F", "\x80", std::strong_ordering::less },
        { "\xC3\x89mile", "Zodiac", std::strong_ordering::greater },
        // The padding is zero, so a text and the same text with a NUL byte added tie; the full comparison decides.
        { "a", std::string("a\0", 2), std::strong_ordering::equal },
        { "abcdefgh", "abcdefgi", std::strong_ordering::less },
        // Only eight bytes count.
        { "abcdefghZ", "abcdefghA", std::strong_ordering::equal },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.a + " | " + row.b);
        EXPECT_EQ(byte_order::prefix_key(row.a) <=> byte_order::prefix_key(row.b), row.expected);
    }
}

// The id records each record's first position, so the equality check can tell a stable sort from
// an unstable one.
struct Named {
    std::string name;
    int id;

    bool operator==(Named const&) const = default;
};

TEST(SortByBytes, SortsStablyAsAByteComparisonDoes)
{
    struct Row {
        char const* label;
        std::vector<std::string> names;
    };
    std::vector<Row> const rows = {
        { "empty", {} },
        { "one", { "Heat.mkv" } },
        { "reversed", { "d", "c", "b", "a" } },
        { "case and digits", { "b.mkv", "A.mkv", "a.mkv", "B.mkv", "Movie 10.mkv", "Movie 2.mkv" } },
        { "equal names keep their order", { "x", "y", "x", "x", "y" } },
        { "eight shared bytes", { "Movie 1999 b", "Movie 1999 a", "Movie 19", "Movie 1999", "Movie 1999 a" } },
        { "nul bytes", { std::string("a\0b", 3), "a", std::string("a\0", 2), std::string("a\0a", 3) } },
        { "beyond ascii", { "\xC3\x89mile", "Zodiac", "\xFF", "\x7F", "movie", "" } },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<Named> records;
        for (std::size_t i = 0; i < row.names.size(); ++i)
            records.push_back(Named { row.names[i], static_cast<int>(i) });
        auto expected = records;
        // std::string's < compares through char_traits<char>, which orders bytes as unsigned, so
        // this stable sort is the byte-order reference; equal names keep their ids in rising
        // order.
        std::stable_sort(expected.begin(), expected.end(), [](Named const& a, Named const& b) { return a.name < b.name; });
        byte_order::sort_by_bytes(records, &Named::name);
        EXPECT_EQ(records, expected);
    }
}

// Covers all 720 orderings of six records; expected[i] is the record named by permutation[i], so
// arrange must put records[order[i]] at place i.
TEST(Arrange, PutsTheRecordOfEveryPlaceThereForEveryPermutation)
{
    std::vector<std::size_t> permutation(6);
    std::iota(permutation.begin(), permutation.end(), std::size_t { 0 });
    do {
        std::vector<std::string> records;
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < permutation.size(); ++i) {
            records.push_back("record " + std::to_string(i));
            expected.push_back("record " + std::to_string(permutation[i]));
        }
        // arrange gets a copy, so whatever it does to the order leaves the loop's permutation
        // intact for next_permutation.
        auto order = permutation;
        byte_order::arrange(records, order);
        // ASSERT stops at the first wrong permutation rather than reporting hundreds.
        ASSERT_EQ(records, expected);
    } while (std::next_permutation(permutation.begin(), permutation.end()));
}

TEST(Ranks, OrderTheTextsAsTheirBytesAndTieEqualTexts)
{
    std::vector<std::string> const texts = { "/r/b", "/r/a", "/r/b", "/r/\xC3\x89", "/r/", "/r/B", "/r/a/x" };
    auto const ranks = byte_order::ranks(texts, 3);
    // A rank is the count of texts that sort before the text: sorted, the texts run "/r/", "/r/B",
    // "/r/a", "/r/a/x", "/r/b", "/r/b", "/r/\xC3\x89". Both "/r/b" get 4, and the next text gets
    // 6, not 5.
    EXPECT_EQ(ranks, (std::vector<std::size_t> { 4, 2, 4, 6, 0, 1, 3 }));
    // All 49 ordered pairs, each text with itself included, so equal texts must tie and every
    // other pair must order as its bytes do.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = 0; j < texts.size(); ++j) {
            SCOPED_TRACE(texts[i] + " | " + texts[j]);
            EXPECT_EQ(ranks[i] <=> ranks[j], texts[i] <=> texts[j]);
        }
    }
}

}
