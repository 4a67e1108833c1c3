#include "support/word_table.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace tarnwick;

namespace {

constexpr std::array<std::string_view, 5> WORDS = { "remux", "hd", "hdr10", "dv", "rip" };
constexpr WordTable TABLE(WORDS);

// Built at compile time and usable there.
static_assert(TABLE.first_contained("x.hd") == 1);

// The first word in table order that `text` contains, the plain way.
std::optional<std::size_t> first_by_search(std::string_view text, std::span<std::string_view const> words)
{
    for (std::size_t index = 0; index < words.size(); ++index)
        if (text.find(words[index]) != std::string_view::npos)
            return index;
    return std::nullopt;
}

TEST(WordTable, FindsTheFirstWordInTableOrderNotInTextOrder)
{
    struct Row {
        std::string text;
        std::optional<std::size_t> expected;
    };
    std::vector<Row> const rows = {
        { "", std::nullopt },
        { "movie", std::nullopt },
        { "movie.dv", 3 },
        { "rip.hd", 1 },
        { "dvd.rip.remux", 0 },
        // "hd" comes before "hdr10" in the table and is part of it.
        { "movie.hdr10", 1 },
        // A word that would run past the end of the text is not there.
        { "movie.remu", std::nullopt },
        { "h", std::nullopt },
        { "\xFF" "dv\x80", 3 },
        { "dv rip dv", 3 },
        { "r.r.r.rip", 4 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(TABLE.first_contained(row.text), row.expected);
        EXPECT_EQ(first_by_search(row.text, WORDS), row.expected);
    }
}

TEST(WordTable, AnEmptyWordIsInEveryText)
{
    constexpr std::array<std::string_view, 3> words = { "abc", "", "b" };
    constexpr WordTable table(words);
    for (std::string_view const text : { "", "xbx", "ab", "abc", "zabcz" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(table.first_contained(text), first_by_search(text, words));
    }
}

}
