#include "naming/title_cleaning.h"

#include "support/pattern.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

using Words = std::vector<std::string>;

std::string clean(std::string_view stem, Words const& learned = {})
{
    return clean_stem(stem, LearnedWords(learned));
}

TEST(DetectYearAndCleanStem, FollowTheCleaningSteps)
{
    struct Row {
        char const* stem;
        Words learned;
        std::optional<std::string> year;
        std::string title;
    };
    std::vector<Row> const rows = {
        { "The.Matrix.1999.1080p.BluRay.x264", {}, "1999", "The Matrix" },
        { "Blade Runner 2049 (2017)", {}, "2049", "Blade Runner" },
        { "1917", {}, "1917", "" },
        { "2001.A.Space.Odyssey.1968", {}, "2001", "" },
        { "Movie2012", {}, std::nullopt, "Movie" },
        { "Movie-2012", {}, "2012", "Movie-" },
        { "Movie_(2012)_[1080p]", {}, "2012", "Movie" },
        { "[YTS] Movie Name (2012)", {}, "2012", "Movie Name" },
        { "Cam.2018.WEBRip", {}, "2018", "" },
        { "Movie.HDR10.2160p", {}, std::nullopt, "Movie" },
        { "Movie DD+5.1", {}, std::nullopt, "Movie 5 1" },
        { "Movie.DTS-HD.MA", {}, std::nullopt, "Movie -HD MA" },
        { "Movie.Extended.Cut", { "cut" }, std::nullopt, "Movie" },
        { "Movie.Extended.Cut", { "extended cut" }, std::nullopt, "Movie Cut" },
        { "Spider-Man", { "" }, std::nullopt, "Spider - Man" },
        { "  Some_Plain..Title  ", {}, std::nullopt, "Some Plain Title" },
        // Years: the delimiters on both sides, the first one wins, the digits are any year from 1900 to 2099.
        { "Heat (1995) [2160p]", {}, "1995", "Heat" },
        { "Alien[1979]", {}, "1979", "Alien" },
        { "Top.Gun.19861", {}, std::nullopt, "Top Gun" },
        { "Film 2099", {}, "2099", "Film" },
        { "Film 1899 x", {}, std::nullopt, "Film 1899 x" },
        { "Film\n1984\n", {}, "1984", "Film\n1984" },  // "$" is not before a final line feed
        // A combining mark is part of the word: "ame" is not removed inside a decomposed Amélie.
        { "Ame\xCC\x81lie", { "ame" }, std::nullopt, "Ame\xCC\x81lie" },
        { "Ame lie", { "ame" }, std::nullopt, "lie" },
        // A superscript digit is no word character, so the token ends before it.
        { "Movie DTS\xC2\xB3", {}, std::nullopt, "Movie \xC2\xB3" },
        // Simple case folding: KELVIN SIGN and LONG S match "k" and "s".
        { "Movie 4\xE2\x84\xAA DT\xC5\xBF", {}, std::nullopt, "Movie" },
        // A single tab stays, a run of white space becomes one space, U+180E is not white space.
        { "A\tB\xE3\x80\x80\xE3\x80\x80" "C\xE1\xA0\x8E", {}, std::nullopt, "A\tB C\xE1\xA0\x8E" },
        // Brackets of either kind pair up; an unclosed one stays.
        { "Movie (Directors] Cut [x", {}, std::nullopt, "Movie Cut [x" },
        // A learned word of special characters is matched literally; one that does not compile is skipped.
        { "Movie.a+b.c", { "a+b", "\xFF" }, std::nullopt, "Movie c" },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.stem);
        EXPECT_EQ(detect_year(row.stem), row.year);
        EXPECT_EQ(clean(row.stem, row.learned), row.title);
    }
}

// The cleaning steps exactly as written: every pattern run on every text, no shortcut taken. Patterns are
// compiled once per source only to keep the test quick; a compiled pattern does not change.
std::string clean_by_the_steps(std::string_view stem, Words const& learned)
{
    static std::map<std::string, base::Result<Pattern>> cache;
    auto compiled = [](std::string const& source) -> base::Result<Pattern> const& {
        auto found = cache.find(source);
        if (found == cache.end())
            found = cache.emplace(source, Pattern::compile(source)).first;
        return found->second;
    };
    std::string title(stem);
    for (char& c : title) {
        if (c == '.' || c == '_')
            c = ' ';
    }
    title = compiled("\\s*[\\(\\[]?(?:19|20)\\d{2}[\\)\\]]?.*$").value().replace_first(title, "");
    Words words(RELEASE_TOKENS.begin(), RELEASE_TOKENS.end());
    words.insert(words.end(), learned.begin(), learned.end());
    for (auto const& word : words) {
        auto pattern = compiled("(?i)\\b" + Pattern::escape(word) + "\\b");
        if (pattern)
            title = pattern.value().replace_all(title, " ");
    }
    title = compiled("[\\[\\(][^\\]\\)]*[\\]\\)]").value().replace_all(title, " ");
    title = std::string(text::trim(title));
    return compiled("\\s{2,}").value().replace_all(title, " ");
}

TEST(CleanStem, GivesTheSameTitlesAsCompilingEveryPatternAtItsUse)
{
    std::vector<std::string> const pieces = { "The", "Matrix", "DD+", "H264", "x264", "DTS", "dts", "TS", "ts", "4K",
        "4\xE2\x84\xAA", "DT\xC5\xBF", "\xC5\xBF", "HDR", "HDR10", "hdr-10", "WEB-DL", "web", "dl", "Blu-Ray", "(", ")",
        "[", "]", "2012", "19", "20", "1080p", "Cut", "cut", "Ame\xCC\x81lie", "\xC2\xB3", "\xE2\x80\xBF", ".", "_", "-",
        " ", "  ", "\t", "\xC2\xA0", "\xE1\xA0\x8E", "+", "dd5", "Extended", "\xC3\x89T\xC3\x89", "\xFF" };
    std::vector<Words> const learned_sets = { {}, { "cut", "extended cut", "k", "s" }, { "" }, { "-dl", "\xC3\xA9t\xC3\xA9" } };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 9);
    for (int i = 0; i < 3000; ++i) {
        std::string stem;
        for (int n = length(random); n > 0; --n)
            stem += pieces[piece(random)];
        stem = text::lossy_utf8(stem);
        for (auto const& learned : learned_sets) {
            SCOPED_TRACE(stem);
            ASSERT_EQ(clean(stem, learned), clean_by_the_steps(stem, learned));
        }
    }
}

}
