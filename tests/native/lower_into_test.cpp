#include "support/lower_into.h"

#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnwick;

namespace {

TEST(LowerInto, LowersAsToLowerDoesAndTellsAscii)
{
    struct Row {
        std::string input;
        std::string expected;
        bool ascii;
    };
    // The longest row first: every row is lowered into the storage the one before it left.
    std::vector<Row> const rows = {
        { "The.Matrix.1999.1080p.BluRay.x264", "the.matrix.1999.1080p.bluray.x264", true },
        { "MKV", "mkv", true },
        { "Heat (1995) [Remux]", "heat (1995) [remux]", true },
        { "AM\u00C9LIE", "am\u00E9lie", false },
        // The lower-case form can be longer than the text.
        { "\u0130STANBUL", "i\u0307stanbul", false },
        { "\u039F\u0394\u03A5\u03A3\u03A3\u0395\u0391\u03A3", "\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03B1\u03C2", false },
        { "", "", true },
    };
    std::string into;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(text::lower_into(row.input, into), row.ascii);
        EXPECT_EQ(into, row.expected);
        EXPECT_EQ(into, text::to_lower(row.input));
    }
}

}
