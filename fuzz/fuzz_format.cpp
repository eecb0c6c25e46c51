// "%1.8f" against a slow exact reference: glibc's printf gives the 18
// significant digits rounded exactly with ties to even, and the rest of the
// format (halves away from zero at eight decimals, the scientific form) is
// done on that digit string.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sample_text.h"

namespace {

// Adds one unit in the last place of a string of decimal digits.
std::string Increment(std::string digits)
{
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9')
        digits[--i] = '0';
    if (i == 0)
        return "1" + digits;
    ++digits[i - 1];
    return digits;
}

std::string Reference(double x)
{
    if (x == 0)
        return "0.00000000";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(x));
    const std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, 17);
    const int e = std::atoi(std::strchr(buffer, 'e') + 1) + 1;  // integer digits
    const std::string sign = x < 0 ? "-" : "";
    if (e > 18) {
        std::string kept = digits;
        while (kept.size() > 1 && kept.back() == '0')
            kept.pop_back();
        return sign + kept.substr(0, 1) + (kept.size() > 1 ? "." + kept.substr(1) : "") + "E" +
               std::to_string(e - 1);
    }
    // All digits down to the eighth decimal: the 18 digits, padded with
    // zeros in front when the value is small.
    std::string units;  // the value in units of 1e-8
    if (e + 8 < 18) {
        const int keep = e + 8;
        if (keep < 0)
            return "0.00000000";
        units = digits.substr(0, keep);
        if (digits[keep] >= '5')
            units = Increment(units.empty() ? "0" : units);
        if (units.find_first_not_of('0') == std::string::npos)
            return "0.00000000";
    } else {
        units = digits + std::string(e + 8 - 18, '0');
    }
    units = units.substr(std::min(units.find_first_not_of('0'), units.size() - 1));
    if (units.size() < 9)
        units = std::string(9 - units.size(), '0') + units;
    return sign + units.substr(0, units.size() - 8) + "." + units.substr(units.size() - 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    double x;
    if (data[0] & 1) {  // a float, as the single-precision engine writes them
        float f;
        std::memcpy(&f, data + 1, sizeof f);
        x = f;
    } else {
        if (size < 9)
            return 0;
        std::memcpy(&x, data + 1, sizeof x);
    }
    if (!std::isfinite(x))
        return 0;
    char actual[tornel::kMaxFormattedLength];
    const std::string got(actual, tornel::FormatFixed8(x, actual));
    const std::string expected = Reference(x);
    if (got != expected) {
        std::fprintf(stderr, "%a: expected %s, got %s\n", x, expected.c_str(), got.c_str());
        std::abort();
    }
    return 0;
}
