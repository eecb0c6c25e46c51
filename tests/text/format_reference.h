#pragma once
// Slow references of the "%1.8f" rules. Both take the value's 18 significant
// digits rounded exactly, ties to even, and do the rest of the format (eight
// decimals with halves away from zero, or the scientific form) on the digit
// string:
//  - FormatFixed8Reference rounds glibc's complete decimal expansion itself
//    ("%.780e" prints every digit: a double has at most 767 significant
//    digits);
//  - FormatFixed8ReferenceFast takes glibc's "%.17e", which rounds the exact
//    value to 18 digits with ties to even; a few times faster, for bulk
//    checks.
// Both are thread-safe.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tornel {
namespace testing_reference {

// Adds one unit to the last digit of a decimal digit string; returns false
// when the carry runs out of the front (all nines).
inline bool IncrementDigits(std::string& digits)
{
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return true;
        }
        digits[i] = '0';
    }
    return false;
}

// The format from the 18 significant digits of a nonzero magnitude and e,
// the number of digits before the decimal point in that form.
inline std::string FormatFromDigits(bool negative, const std::string& digits, int e)
{
    const std::string sign = negative ? "-" : "";
    if (e + 8 < 18) {
        // Eight decimals, halves away from zero, on the 18-digit form.
        // Units of 10^-8: the digits down to the eighth decimal.
        const int keep = e + 8;
        std::string units;
        char firstCut;
        if (keep <= 0) {
            units = "0";
            firstCut = keep == 0 ? digits[0] : '0';
        } else {
            units = digits.substr(0, static_cast<size_t>(keep));
            firstCut = digits[static_cast<size_t>(keep)];
        }
        if (firstCut >= '5' && !IncrementDigits(units))
            units = "1" + units;
        const size_t nonzero = units.find_first_not_of('0');
        if (nonzero == std::string::npos)
            return "0.00000000";
        units = units.substr(nonzero);
        if (units.size() < 9)
            units = std::string(9 - units.size(), '0') + units;
        return sign + units.substr(0, units.size() - 8) + "." + units.substr(units.size() - 8);
    }
    if (e > 18) {
        std::string d = digits;
        while (d.size() > 1 && d.back() == '0')
            d.pop_back();
        std::string out = sign + d.substr(0, 1);
        if (d.size() > 1)
            out += "." + d.substr(1);
        return out + "E" + std::to_string(e - 1);
    }
    std::string fraction = digits.substr(static_cast<size_t>(e));
    fraction.resize(8, '0');
    return sign + digits.substr(0, static_cast<size_t>(e)) + "." + fraction;
}

// Non-finite values, which the formatter never receives, and zero.
inline bool FormatSpecial(double value, std::string& text)
{
    if (std::isnan(value))
        text = "NAN";
    else if (std::isinf(value))
        text = value < 0 ? "-INF" : "INF";
    else if (value == 0)
        text = "0.00000000";
    else
        return false;
    return true;
}

inline std::string FormatFixed8Reference(double value)
{
    std::string special;
    if (FormatSpecial(value, special))
        return special;
    char text[1024];
    std::snprintf(text, sizeof text, "%.780e", std::fabs(value));
    // d.ddd...e+XX
    std::string all;
    all += text[0];
    const char* p = text + 2;
    while (*p != 'e')
        all += *p++;
    int exponent = std::atoi(p + 1);

    // 18 significant digits, ties to even on the exact expansion.
    std::string digits = all.substr(0, 18);
    const std::string rest = all.substr(18);
    bool up;
    if (rest[0] > '5')
        up = true;
    else if (rest[0] < '5')
        up = false;
    else
        up = rest.find_first_not_of('0', 1) != std::string::npos || (digits[17] - '0') % 2 == 1;
    if (up && !IncrementDigits(digits)) {
        digits = "1" + std::string(17, '0');
        ++exponent;
    }
    return FormatFromDigits(std::signbit(value), digits, exponent + 1);
}

inline std::string FormatFixed8ReferenceFast(double value)
{
    std::string special;
    if (FormatSpecial(value, special))
        return special;
    char text[64];
    std::snprintf(text, sizeof text, "%.17e", std::fabs(value));
    const std::string digits = std::string(1, text[0]) + std::string(text + 2, 17);
    return FormatFromDigits(std::signbit(value), digits, std::atoi(std::strchr(text, 'e') + 1) + 1);
}

} // namespace testing_reference
} // namespace tornel
