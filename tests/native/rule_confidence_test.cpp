// The rule answer's confidence: IEEE double steps, each rounded, and halves rounded away from zero.
#include "smart_match/rule_confidence.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarnwick {

namespace {

TEST(RuleConfidence, FollowsTheFormulaStepByStep)
{
#ifdef TARNWICK_BUILT_WITH_FMA
    if (!__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "this processor has no fused multiply-add";
#endif
    struct Row {
        std::size_t title;
        std::size_t stem;
        unsigned confidence;
    };
    Row const rows[] = {
        { 0, 0, 30 },
        { 0, 10, 30 },
        { 10, 33, 51 },
        { 1, 4, 48 },  // 47.5, away from zero
        { 7, 20, 54 }, // the double lies just below 54.5
        { 9, 20, 62 },
        { 4, 4, 100 },
        // Fused, r × 0.7 + 0.3 would round once and give 76 and 89.
        { 13, 20, 75 },
        { 17, 20, 90 },
        // A title longer than its stem counts as all of it; an empty stem counts as one byte.
        { 5, 0, 100 },
        { 40, 20, 100 },
        { std::numeric_limits<std::size_t>::max(), 1, 100 },
        { 1, std::numeric_limits<std::size_t>::max(), 30 },
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.title << " of " << row.stem);
        EXPECT_EQ(unsigned { rule_confidence(row.title, row.stem) }, row.confidence);
    }
}

}

}
