/*
 * Checks the Pattern regex wrapper end to end. Each test compiles a source and then uses is_match,
 * find, find_all, replace_first, replace_all or replace_all_with. Tables pin down the Unicode
 * meaning of \w, \s, \d and \b, inside and outside classes, and the simple case folding. Other
 * tests show that compile errors come back as values, that a subject which is not UTF-8 is matched
 * and returned in its lossy form, and that escape yields a literal. The last test shares one fixed
 * pattern across threads.
 */
#include "support/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tarnwick;

namespace {

// The failure message carries the source and the error text, so a broken row names its pattern;
// error() is only read when ok() is false.
Pattern compiled(std::string_view source)
{
    auto result = Pattern::compile(source);
    EXPECT_TRUE(result.ok()) << source << ": " << (result.ok() ? "" : result.error());
    return std::move(result).value();
}

TEST(Pattern, FollowsTheLanguagesWordSpaceAndAnchorRules)
{
    struct Row {
        char const* pattern;
        std::string subject;
        bool matches;
    };
    // \w takes marks, connector punctuation and decimal digits of any script, but not superscripts
    // or letter numbers. \s follows the Unicode White_Space property. Inside a class, a shorthand
    // keeps that meaning and a negated shorthand combines with the other members. A "^" that is
    // not first is literal, and so is a "]" that comes first.
    std::vector<Row> const rows = {
        // A combining mark is a word character: no boundary between "e" and U+0301.
        { "(?i)\\bame\\b", "Ame\xCC\x81lie", false },
        { "(?i)\\bame\\b", "Ame lie", true },
        // A superscript digit is no decimal digit and no word character.
        { "(?i)\\bdts\\b", "DTS\xC2\xB3", true },
        { "\\w", "\xC2\xB3", false },
        { "\\w", "\xE2\x85\xA7", false },  // Ⅷ, a letter number
        { "\\w", "\xE2\x80\xBF", true },   // U+203F, connector punctuation
        { "\\w", "\xCC\x81", true },       // U+0301, a mark
        { "\\w", "\xD9\xA3", true },       // Arabic-Indic digit three
        { "\\bx\\b", "\xE2\x80\xBFx", false },
        { "\\Bx", "\xE2\x80\xBFx", true },
        { "\\s", "\xE1\xA0\x8E", false },  // U+180E is not White_Space
        { "\\s", "\xE3\x80\x80", true },
        { "\\s", "\xC2\x85", true },
        { "\\S", "\xE1\xA0\x8E", true },
        { "\\W", "\xCC\x81", false },
        { "\\d", "\xD9\xA3", true },
        { "\\d", "\xC2\xB3", false },
        // Shorthands inside classes.
        { "^[\\w-]+$", "Am\xCC\x81-\xE2\x80\xBF", true },
        { "[\\s]", "\xE1\xA0\x8E", false },
        { "^[\\W]$", "\xCC\x81", false },
        { "^[\\W]$", "\xC2\xB3", true },
        { "^[a\\W]$", "a", true },
        { "^[a\\W]$", "b", false },
        { "^[^\\W]$", "\xCC\x81", true },
        { "^[^\\W]$", "-", false },
        { "^[^a\\W]$", "a", false },
        { "^[^a\\W]$", "b", true },
        { "^[^\\S]$", "\xE1\xA0\x8E", false },
        { "^[^\\S]$", "\xE3\x80\x80", true },
        { "^[\\W^]$", "^", true },
        { "^[\\W^]$", "a", false },
        { "^[]\\W]$", "]", true },
        { "^[\\b]$", "\b", true },  // inside a class "\b" is a backspace
        { "[[:alpha:]\\s]", " ", true },
        { "\\Q\\b\\E", "\\b", true },
        { "(?#\\b)a", "a", true },
        // "$" only at the very end, "." not a line feed.
        { "a$", "a\n", false },
        { "a.b", "a\nb", false },
        { "a.b", "a\rb", true },
        // Simple case folding.
        { "(?i)4k", "4\xE2\x84\xAA", true },
        { "(?i)dts", "DT\xC5\xBF", true },
    };
    // Every row compiles its own pattern, so a compile failure is reported against that row's
    // trace.
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " on " + row.subject);
        EXPECT_EQ(compiled(row.pattern).is_match(row.subject), row.matches);
    }
}

TEST(Pattern, CompileErrorsAreValues)
{
    // The sources fail in different ways: an unbalanced group, an unclosed class, a reversed
    // bound, a trailing backslash, a variable-length lookbehind and invalid UTF-8. Each must give
    // a failed result with a non-empty message, not an exception.
    for (char const* source : { "(", "[a", "a{2,1}", "\\", "(?<=a+)b", "\xFF" }) {
        SCOPED_TRACE(source);
        auto const result = Pattern::compile(source);
        ASSERT_FALSE(result.ok());
        EXPECT_FALSE(result.error().empty());
    }
    // The exact wording is fixed here for one case only.
    EXPECT_EQ(Pattern::compile("(").error(), "missing closing parenthesis");
}

TEST(Pattern, FindIsLeftmostFirstWithCaptures)
{
    // Leftmost-first, not longest: at offset 1 the alternative "a" is tried before "ab" and
    // succeeds with "bcd", so group 1 is "a". The optional group 3 did not take part and gives
    // nothing, yet size() still counts it: the whole match plus three groups makes 4.
    auto const found = compiled("(a|ab)(c|bcd)(x)?").find("zabcd");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->group(0), "abcd");
    EXPECT_EQ(found->group(1), "a");
    EXPECT_EQ(found->group(2), "bcd");
    EXPECT_FALSE(found->group(3));
    EXPECT_EQ(found->span(0)->start, 1u);
    EXPECT_EQ(found->size(), 4u);
    EXPECT_FALSE(compiled("q").find("abc"));
}

TEST(Pattern, ReplacesFirstAndAllNonOverlappingMatches)
{
    struct Row {
        char const* pattern;
        char const* subject;
        char const* replacement;
        char const* first;
        char const* all;
    };
    // For "aa" on "aaaaa", matches start at 0 and 2, leaving the last "a", which gives "--a". For
    // "a*" on "baaac", the empty match at 0, "aaa" at 1, and the empty match at 5 are reported,
    // but the empty one at 4, right after "aaa", is not, which gives "-b-c-". An empty pattern
    // never matches inside a multibyte character.
    std::vector<Row> const rows = {
        { "aa", "aaaaa", "-", "-aaa", "--a" },
        // An empty match directly after a match is not reported.
        { "a*", "baaac", "-", "-baaac", "-b-c-" },
        { "", "ab", "-", "-ab", "-a-b-" },
        { "", "\xC3\xA9", "-", "-\xC3\xA9", "-\xC3\xA9-" },
        { "(?i)\\b\\b", "Spider-Man", " ", " Spider-Man", " Spider - Man " },
        { "x", "abc", "-", "abc", "abc" },
        // The replacement is literal.
        { "b", "abc", "$0\\1", "a$0\\1c", "a$0\\1c" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " on " + row.subject);
        auto const pattern = compiled(row.pattern);
        EXPECT_EQ(pattern.replace_first(row.subject, row.replacement), row.first);
        EXPECT_EQ(pattern.replace_all(row.subject, row.replacement), row.all);
    }
}

TEST(Pattern, FindAllAndReplaceAllWithSeeTheSameMatches)
{
    // The \b around the digits rejects the "3" in "x3", because x3 is one word. find_all and
    // replace_all_with must both see only "2" and "10".
    auto const pattern = compiled("\\b(\\d+)\\b");
    auto const matches = pattern.find_all("Rocky 2 and 10 x3");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].group(1), "2");
    EXPECT_EQ(matches[1].group(1), "10");
    EXPECT_EQ(pattern.replace_all_with("Rocky 2 and 10 x3",
                  [](Captures const& c) { return "<" + std::string(*c.group(1)) + ">"; }),
        "Rocky <2> and <10> x3");
}

TEST(Pattern, MatchesTheLossyFormOfInvalidSubjects)
{
    // Invalid bytes are replaced before matching, so "." matches their replacement. Returned text,
    // the match and subject() all hold the lossy form, even outside a match, as the "x" case
    // shows.
    auto const pattern = compiled("b.c");
    EXPECT_TRUE(pattern.is_match("b\xFF" "c"));
    EXPECT_EQ(pattern.replace_all("ab\xFF" "cd", "-"), "a-d");
    EXPECT_EQ(compiled("x").replace_all("\xFFx", "y"), "\xEF\xBF\xBDy");
    auto const found = pattern.find("ab\xFF" "cd");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->group(0), "b\xEF\xBF\xBD" "c");
    EXPECT_EQ(found->subject(), "ab\xEF\xBF\xBD" "cd");
}

TEST(Pattern, EscapeMakesEveryWordMatchItself)
{
    // The words cover every metacharacter, a space, a backslash and non-ASCII text. The anchors
    // prove that the escaped form matches the whole word and nothing longer.
    for (std::string word : { "dd+", "web-dl", "a.b", "(x)", "[y]", "^$|?*{2}", "back\\slash", "#&~ ", "\xC3\xA9t\xC3\xA9" }) {
        SCOPED_TRACE(word);
        auto const pattern = compiled("^" + Pattern::escape(word) + "$");
        EXPECT_TRUE(pattern.is_match(word));
        EXPECT_FALSE(pattern.is_match(word + "x"));
    }
}

TEST(Pattern, ASharedPatternMatchesFromManyThreadsAtOnce)
{
    // Eight threads run 2000 replacements each on one const pattern. Each thread writes only its
    // own slot in failures, so the slots need no lock, and they are read only after every join.
    // "dtsx" stays because it is one word, while the DTS before the superscript matches because a
    // superscript is no word character.
    auto const pattern = compile_fixed_pattern("(?i)\\b(?:x264|dts)\\b");
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (pattern.replace_all("Heat x264 DTS\xC2\xB3 dtsx", "_") != "Heat _ _\xC2\xB3 dtsx")
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0);
}

}
