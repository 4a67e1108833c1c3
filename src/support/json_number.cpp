/*
 * Turns a double into the decimal text used by the JSON writer and by error messages. It takes the
 * shortest round-trip digits from std::to_chars in scientific form and strips out the point and
 * the exponent. It then lays the digits out according to where the decimal point falls.
 */
#include "support/json_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tarnwick::json {

std::string format_float(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    std::string out;
    if (std::signbit(value))
        out.push_back('-');
    if (value == 0) {
        out += "0.0";
        return out;
    }

    // Scientific form of the shortest round-trip digits: d[.ddd]e±XX.
    char buffer[64];
    // Without a precision, scientific to_chars gives the shortest digits that read back exactly.
    // The sign is already written, so only the magnitude is formatted here.
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view const scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    auto const e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.')
            digits.push_back(c);
    }
    int const exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

    // `point`: how many digits stand before the decimal point (10^(point-1) <= |value| < 10^point).
    int const length = static_cast<int>(digits.size());
    int const point = exponent + 1;
    int const last_digit_exponent = point - length;

    // Worked cases: 12.0 gives digits "12", point 2 and last_digit_exponent 0, so this branch
    // writes "12.0". 1234.5 gives "12345", point 4 and last -1, so the next branch writes
    // "1234.5". 0.0001 gives point -3, so the third branch writes "0.", three zeros and "1". 1e16
    // gives point 17 and falls through to "1e16".
    if (last_digit_exponent >= 0 && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out += std::to_string(point - 1);
    }
    return out;
}

}
