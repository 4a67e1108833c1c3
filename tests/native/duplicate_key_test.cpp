#include "support/duplicate_key.h"

#include "support/lower_into.h"
#include "support/pattern.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

// The key the plain way, step by step over the whole stem: separators made spaces, the first year match removed,
// lower-cased, the pieces between runs of white space joined by one space.
std::string plain_key(std::string_view stem)
{
    static Pattern const year = compile_fixed_pattern(DUPLICATE_YEAR_PATTERN);
    std::string spaced(stem);
    std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '.' || c == '_' || c == '-'; }, ' ');
    std::string const lowered = text::to_lower(year.replace_first(spaced, ""));
    std::string key;
    for (auto const piece : text::split_white_space(lowered)) {
        if (!key.empty())
            key.push_back(' ');
        key.append(piece);
    }
    return key;
}

// The builder runs the year pattern only from the white space and brackets before the first "19" or "20" and may
// lower-case an ASCII stem first; the key must be the plain one whatever stands before, around and after the year.
TEST(DuplicateKey, IsThePlainKeyOfTheStem)
{
    struct Row {
        std::string stem;
        std::string key;
    };
    std::vector<Row> const rows = {
        { "", "" },
        { "Heat", "heat" },
        { "The.Matrix.1999.1080p", "the matrix" },
        { "The_Matrix-1999", "the matrix" },
        { "Heat (1995)", "heat" },
        { "Heat [1995] Remux", "heat" },
        { "Heat1995", "heat" },
        { "Heat.1080p", "heat 1080p" },
        // One opening bracket goes with the year; a second stays.
        { "Heat ((1995))", "heat (" },
        { "Heat [(1995)]", "heat [" },
        { "Heat ]1995", "heat ]" },
        { "  Heat \t\t (1995)", "heat" },
        { "Heat\x0B" "1995", "heat" },
        // "19" and "20" that no two digits follow are no year; the first year is cut with everything after it.
        { "Area 19 Story 2001", "area 19 story" },
        { "Movie (20", "movie (20" },
        { "Heat 199", "heat 199" },
        { "Movie 1899", "movie 1899" },
        { "Movie 19999", "movie" },
        { "Blade Runner 2049 (1982)", "blade runner" },
        { "2001.A.Space.Odyssey.1968", "" },
        { "1917", "" },
        { "...", "" },
        { "-_-", "" },
        // White space and letters beyond ASCII before the year.
        { "Heat\u3000(1995)", "heat" },
        { "HEAT\u00A0\u00A01995 Remux", "heat" },
        { "Heat\u0085[1995]", "heat" },
        { "Heat \u2028 (1995)", "heat" },
        { "Caf\u00E9" "2001", "caf\u00E9" },
        { "\u00C9LAN (1999)", "\u00E9lan" },
        { "AM\u00C9LIE.2001", "am\u00E9lie" },
        { "\u0130stanbul 2010", "i\u0307stanbul" },
        { "\u039F\u0394\u03A5\u03A3\u03A3\u0395\u0391\u03A3 2004", "\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03B1\u03C2" },
        // Digits beyond ASCII count as the year's last two, never as its "19" or "20".
        { "Movie 19\u0669\u0669", "movie" },
        { "Movie \u0661\u0669" "99", "movie \u0661\u066999" },
        { "Movie \uFF11\uFF19\uFF19\uFF19", "movie \uFF11\uFF19\uFF19\uFF19" },
    };
    DuplicateKeyBuilder builder;
    std::string lowered;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.stem);
        ASSERT_EQ(plain_key(row.stem), row.key);

        std::string keys = "earlier key";
        builder.append(row.stem, StemForm::AsGiven, keys);
        EXPECT_EQ(keys, "earlier key" + row.key);

        if (text::lower_into(row.stem, lowered)) {
            keys.clear();
            builder.append(lowered, StemForm::AsciiLowered, keys);
            EXPECT_EQ(keys, row.key);
        }
    }
}

}
