// The confidence of a title that the cleaning rules made from a stem: how much of the stem survived.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// (min(title / stem, 1) × 0.7 + 0.3) × 100, each step rounded to double, then rounded half away from zero:
// 30 for an empty title, 100 when nothing was removed. An empty stem counts as one byte.
// rule_confidence(10, 33) gives 51.
[[nodiscard]] std::uint8_t rule_confidence(std::size_t title_bytes, std::size_t stem_bytes);

}
