// Built with -ffp-contract=off (src/CMakeLists.txt): a fused multiply-add would round once where the
// formula rounds twice, and 13 of 20 bytes would give 76 instead of 75.
#include "smart_match/rule_confidence.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

std::uint8_t rule_confidence(std::size_t title_bytes, std::size_t stem_bytes)
{
    double const divisor = stem_bytes == 0 ? 1.0 : static_cast<double>(stem_bytes);
    double const ratio = std::min(static_cast<double>(title_bytes) / divisor, 1.0);
    double const scaled = (ratio * 0.7 + 0.3) * 100.0;
    // The ratio lies in [0, 1], so the value lies in [30, 100] and fits.
    return static_cast<std::uint8_t>(std::round(scaled));
}

}
