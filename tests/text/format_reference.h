#pragma once
// A slow reference of the "%1.8f" rules built on glibc's exact
// decimal expansion of a double ("%.780e" prints every digit: a double has
// at most 767 significant digits) and decimal rounding on the digit string.
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

inline std::string FormatFixed8Reference(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0.00000000";
    const bool negative = std::signbit(value);
    static char text[1024];
    std::snprintf(text, sizeof text, "%.780e", std::fabs(value));
    // d.ddd...e+XX
    std::string all;
    all += text[0];
    const char* p = text + 2;
    while (*p != 'e')
        all += *p++;
    int exponent = std::atoi(p + 1);

    // 1. 18 significant digits, ties to even on the exact expansion.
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
    const int e = exponent + 1;  // digits before the decimal point

    const std::string sign = negative ? "-" : "";
    if (e + 8 < 18) {
        // 2. Eight decimals, halves away from zero, on the 18-digit form.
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

} // namespace testing_reference
} // namespace tornel
