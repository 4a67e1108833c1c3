// The text form of a floating-point number, as the JSON writer and the reader's error texts show it.
#pragma once

#include <string>

namespace tarnwick::json {

// The shortest digits that read back as `value`, laid out positionally while the decimal point stays
// within sixteen digits of the first digit and in exponent form beyond: 1.5 gives "1.5", 12.0 gives "12.0",
// 0.0001 gives "0.0001", 1e16 gives "1e16", 1.5e-7 gives "1.5e-7", -0.0 gives "-0.0".
// Values that are not finite give "inf", "-inf" or "NaN"; JSON has no form for them.
[[nodiscard]] std::string format_float(double value);

}
