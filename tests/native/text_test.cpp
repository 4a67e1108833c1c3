#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnwick;

namespace {

TEST(LossyUtf8, ReplacesEachMaximalSubpartByOneReplacementCharacter)
{
    struct Row {
        std::string input;
        std::string expected;
        bool valid;
    };
    std::string const fffd = "\xEF\xBF\xBD";
    std::vector<Row> const rows = {
        { "plain", "plain", true },
        { "Am\xC3\xA9lie", "Am\xC3\xA9lie", true },
        { "\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC", true },
        { "a\xFF" "b", "a" + fffd + "b", false },
        // A truncated three-byte sequence is one subpart.
        { "a\xE2\x82" "b", "a" + fffd + "b", false },
        // Overlong forms: C0 and C1 are never leads, E0 80 is not a valid prefix.
        { "\xC0\xAF", fffd + fffd, false },
        { "\xE0\x80\xAF", fffd + fffd + fffd, false },
        // Surrogates encoded in UTF-8: ED A0 is not a valid prefix.
        { "\xED\xA0\x80", fffd + fffd + fffd, false },
        // Above U+10FFFF.
        { "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false },
        // A valid four-byte prefix cut short by the end of the text.
        { "x\xF0\x9F\x8E", "x" + fffd, false },
        { "\x80\x80", fffd + fffd, false },
        { std::string("nul\0byte", 8), std::string("nul\0byte", 8), true },
        // Long ASCII runs are tested a word at a time: a bad byte or a sequence on either side of a word's edge.
        { "0123456\xFF" "89abcdef", "0123456" + fffd + "89abcdef", false },
        { "01234567\xFF" "9abcdef", "01234567" + fffd + "9abcdef", false },
        { "0123456789abcde\xFF", "0123456789abcde" + fffd, false },
        { "0123456\xC3\xA9" "9abcdef", "0123456\xC3\xA9" "9abcdef", true },
        { "0123456789abcdef\xE2\x82", "0123456789abcdef" + fffd, false },
        { "0123456789abcdef\xE2\x82\xAC" "0123456789abcdef", "0123456789abcdef\xE2\x82\xAC" "0123456789abcdef", true },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(text::lossy_utf8(row.input), row.expected);
        EXPECT_EQ(text::is_valid_utf8(row.input), row.valid);
    }
}

TEST(ToLower, UsesTheFullUnicodeMappingOfTheRootLocale)
{
    struct Row {
        std::string input;
        std::string expected;
    };
    std::vector<Row> const rows = {
        { "MKV", "mkv" },
        { "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9" },         // ÉTÉ
        { "\xC4\xB0", "i\xCC\x87" },                          // İ becomes two code points
        { "\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82" }, // ΣΑΣ: final sigma
        { "\xE2\x84\xAA", "k" },                               // KELVIN SIGN
        { "I", "i" },                                          // no Turkish dotless i in the root locale
        { "", "" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(text::to_lower(row.input), row.expected);
    }
}

TEST(WhiteSpace, FollowsTheWhiteSpaceProperty)
{
    for (char32_t c : { U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
             U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000' }) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_TRUE(text::is_white_space(c));
    }
    for (char32_t c : { U'a', U'\u180E', U'\u200B', U'\uFEFF', U'\u0000', U'_' }) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_FALSE(text::is_white_space(c));
    }
}

TEST(Trim, RemovesWhiteSpaceAtBothEndsOnly)
{
    struct Row {
        std::string input;
        std::string expected;
    };
    std::vector<Row> const rows = {
        { "  Heat  ", "Heat" },
        { "\xE3\x80\x80Heat\xC2\xA0", "Heat" },              // ideographic space, no-break space
        { "\xE1\xA0\x8EHeat", "\xE1\xA0\x8EHeat" },          // U+180E is not white space
        { "a  b", "a  b" },
        { " \t\n ", "" },
        { "\xC3\xA9", "\xC3\xA9" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(text::trim(row.input), row.expected);
    }
}

TEST(SplitWhiteSpace, DropsEmptyPieces)
{
    EXPECT_EQ(text::split_white_space("  The\tDark \xE2\x80\x83Knight "),
        (std::vector<std::string_view> { "The", "Dark", "Knight" }));
    EXPECT_TRUE(text::split_white_space(" \n ").empty());
}

TEST(CollapseWhiteSpaceRuns, ReplacesRunsOfTwoOrMoreAndKeepsSingleCharacters)
{
    struct Row {
        std::string input;
        std::string expected;
    };
    std::vector<Row> const rows = {
        { "a  b", "a b" },
        { "a\tb", "a\tb" },
        { "a \t\n b", "a b" },
        { "a\xC2\xA0\xC2\xA0" "b", "a b" },
        { "a\xE1\xA0\x8E\xE1\xA0\x8E" "b", "a\xE1\xA0\x8E\xE1\xA0\x8E" "b" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(text::collapse_white_space_runs(row.input), row.expected);
    }
}

TEST(Utf16, RoundTripsAndReplacesUnpairedSurrogates)
{
    std::string const movie = "Am\xC3\xA9lie \xF0\x9F\x8E\xAC";
    EXPECT_EQ(text::from_utf16(text::to_utf16(movie)), movie);
    EXPECT_EQ(text::to_utf16("\xF0\x9F\x8E\xAC"), std::u16string(u"\U0001F3AC"));
    EXPECT_EQ(text::from_utf16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}
