// Number conversion and rounding to single precision against a slow, plain
// reading of the same rules: every digit accumulated in extended precision one
// step at a time, powers of ten taken from glibc's correctly rounded strtold.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errors.h"
#include "sample_text.h"

namespace {

enum class Outcome { Value, Invalid, Overflow };

struct Result {
    Outcome outcome;
    float value;
};

long double PowerOfTen(int k)
{
    return std::strtold(("1e" + std::to_string(k)).c_str(), nullptr);
}

Result Reference(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    const auto digit = [&](size_t at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long double v = 0;
    bool mantissa = false;
    int fractionDigits = 0;
    for (; digit(i); ++i, mantissa = true) {
        v = v * 10;
        v = v + (text[i] - '0');
    }
    if (i < n && text[i] == '.') {
        mantissa = true;
        for (++i; digit(i); ++i, ++fractionDigits) {
            v = v * 10;
            v = v + (text[i] - '0');
        }
    }
    if (!mantissa)
        return {Outcome::Invalid, 0};
    int exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        for (; digit(i); ++i) {
            if (exponent >= 500)
                return {Outcome::Invalid, 0};
            exponent = exponent * 10 + (text[i] - '0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return {Outcome::Invalid, 0};
    const int power = exponent - fractionDigits;
    long double value = v;
    if (v != 0 && power > 0) {
        value = v * PowerOfTen(power);  // infinite when the power itself overflows
        if (std::isinf(value))
            return {Outcome::Invalid, 0};
    } else if (v != 0 && power < 0) {
        const long double divisor = PowerOfTen(-power);
        // A divisor beyond the extended range leaves a value far below any float.
        value = std::isinf(divisor) ? 0 : v / divisor;
    }
    if (negative)
        value = -value;
    if (std::fabs(value) >= 0x1.fffffep127L + 0x1p103L)
        return {Outcome::Overflow, 0};
    return {Outcome::Value, static_cast<float>(value)};
}

Result Subject(const std::string& text)
{
    try {
        return {Outcome::Value, tornel::RoundToSingle(tornel::ConvertNumber(text))};
    } catch (const tornel::EConvertError&) {
        return {Outcome::Invalid, 0};
    } catch (const tornel::EOverflow&) {
        return {Outcome::Overflow, 0};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Spell the bytes in the alphabet of number tokens, digits most often.
    static const char kAlphabet[] = "0123456789012345678901234567890123456789.eE+-";
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += kAlphabet[data[i] % (sizeof kAlphabet - 1)];
    const Result expected = Reference(text);
    const Result actual = Subject(text);
    if (expected.outcome != actual.outcome ||
        std::memcmp(&expected.value, &actual.value, sizeof(float)) != 0) {
        std::fprintf(stderr, "'%s': expected %d %a, got %d %a\n", text.c_str(),
                     static_cast<int>(expected.outcome), expected.value,
                     static_cast<int>(actual.outcome), actual.value);
        std::abort();
    }
    return 0;
}
