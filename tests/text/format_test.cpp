// The "%1.8f" number format (FormatFixed8).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "format_reference.h"
#include "sample_text.h"

namespace tornel {
namespace {

using testing_reference::FormatFixed8Reference;

std::string Format(double value)
{
    char out[kMaxFormattedLength];
    std::memset(out, 'x', sizeof out);
    const size_t length = FormatFixed8(value, out);
    EXPECT_LT(length, kMaxFormattedLength);
    EXPECT_EQ(out[length], '\0');
    EXPECT_EQ(std::strlen(out), length);
    // The run sizes its buffers by this bound.
    EXPECT_LE(length, FormattedLengthBound(std::fabs(value)));
    const std::string text(out, length);
    // A value that is a float formats the same through the float overload.
    const float single = std::fabs(value) <= FLT_MAX ? static_cast<float>(value) : 0.0f;
    if (static_cast<double>(single) == value) {
        char singleOut[kMaxFormattedLength];
        EXPECT_EQ(std::string(singleOut, FormatFixed8(single, singleOut)), text);
    }
    return text;
}

std::string Hex(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

struct FormatCase {
    double value;
    const char* expected;
};

void CheckTable(const FormatCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const FormatCase& c = cases[i];
        SCOPED_TRACE(Hex(c.value));
        EXPECT_EQ(Format(c.value), c.expected);
        // The table itself agrees with the slow reference.
        EXPECT_EQ(FormatFixed8Reference(c.value), c.expected);
    }
}

template <size_t N>
void CheckTable(const FormatCase (&cases)[N])
{
    CheckTable(cases, N);
}

const FormatCase kSpecExamples[] = {
    {1.5, "1.50000000"},
    {-1.25, "-1.25000000"},
    {0.1f, "0.10000000"},
    {1.0f / 3.0f, "0.33333334"},
    {-0.000000004, "0.00000000"},
    {-0.000000006, "-0.00000001"},
    {16383, "16383.00000000"},
    {1e19f, "9.99999998050644787E18"},
    {123456789012.345678, "123456789012.34567300"},
    {4.0, "4.00000000"},
    {6.0, "6.00000000"},
    {-2.0, "-2.00000000"},
    {16777216.0f, "16777216.00000000"},
};
TEST(Format, SpecExamples) { CheckTable(kSpecExamples); }

const FormatCase kZeros[] = {
    {0.0, "0.00000000"},
    {-0.0, "0.00000000"},
    {0x1p-149, "0.00000000"},         // smallest float subnormal
    {-0x1p-149, "0.00000000"},
    {0x1p-126, "0.00000000"},         // FLT_MIN
    {0x0.0000000000001p-1022, "0.00000000"},  // smallest double subnormal
    {-0x0.0000000000001p-1022, "0.00000000"},
    {0x1p-1022, "0.00000000"},        // DBL_MIN
    {-1e-300, "0.00000000"},
    // just below 5e-9: the eight-decimal rounding gives zero, without sign
    {0x1.5798ee2308c39p-28, "0.00000000"},   // 4.9999999999999993e-9
    {-0x1.5798ee2308c39p-28, "0.00000000"},
    {0x1.5798eep-28, "0.00000000"},          // the float next to 5e-9
    {-0x1.5798eep-28, "0.00000000"},
    {-0x1.01b2b29a4692bp-28, "0.00000000"},  // -3.75e-9
};
// Zero, and everything that rounds to zero at eight decimals: no sign.
TEST(Format, Zeros) { CheckTable(kZeros); }

const FormatCase kEightDecimals[] = {
    // 5e-9 and above round up to one unit in the eighth decimal
    {0x1.5798ee2308c3ap-28, "0.00000001"},   // 5.0000000000000001e-9
    {-0x1.5798ee2308c3ap-28, "-0.00000001"},
    {0x1.5798eep-27, "0.00000001"},          // 1e-8 as a float
    {0x1.01b2b29a4692bp-26, "0.00000001"},   // 1.4999999999999999e-8
    {0x1.ad7f29abcaf48p-26, "0.00000002"},   // 2.4999999999999999e-8
    // halves away from zero (floats: exact halves are common)
    {0x1.3ca9d4p+13, "10133.22851563"},      // 10133.228515625
    {-0x1.5cbb1p+11, "-2789.84570313"},      // -2789.845703125
    {0x1.e240cap+16, "123456.78906250"},
    {0x1.d6f345402p+26, "123456789.00195313"},  // e = 9: 123456789.001953125
    {-0x1.02e7fp-13, "-0.00012346"},
    {0x1.921fb6p+1, "3.14159274"},
    {0x1p-1, "0.50000000"},
    {0x1.4p+1, "2.50000000"},
    {0x1p-3, "0.12500000"},
    // the 18-digit rounding comes first: x.xxxxxxxx4999999999|7 becomes
    // x.xxxxxxxx5 and then rounds up, where a direct rounding goes down
    {0x1.921ed705b5cc8p-3, "0.19634789"},    // 0.19634788499999999978
    {0x1.f9a5ad9e08693p+5, "63.20589756"},   // 63.205897554999999954
    {0x1.0e4f7c4adef67p+9, "540.62098061"},  // 540.62098060499999974
    {0x1.1603df3d82366p+29, "583039975.68858028"},  // 583039975.688580274|58
    {0x1.70a3d70a3d70ap-5, "0.04500000"},    // 0.044999999999999998335
    // a carry adds a digit in front
    {0x1.ffffffd50ce24p-1, "1.00000000"},    // 0.99999999500000003
    {0x1.3ffffffd50ce2p+3, "9.99999999"},    // 9.9999999949999996 stays
    {-0x1.ffffffd50ce24p-1, "-1.00000000"},
    // e = 9 and e = 10
    {0x1.d6f34547e6b75p+26, "123456789.12345679"},
    {0x1.26580b487e6b7p+30, "1234567890.12345672"},
    {999999999.999999995, "1000000000.00000000"},
};
TEST(Format, EightDecimals) { CheckTable(kEightDecimals); }

const FormatCase kEighteenDigits[] = {
    // e = 10: the 18 digits are exactly eight decimals; ties to even there
    {0x1.26580b4806p+30, "1234567890.00585938"},  // ...0058593|75: 7 odd, up
    {0x1.26580b4802p+30, "1234567890.00195312"},  // ...0019531|25: 2 even, stays
    {0x1.2a05f2p+33, "10000000000.00000000"},
    // ties at the 18th digit, then zeros to eight decimals
    {0x1.fffffffffffffp+48, "562949953421311.93800000"},  // ...311937|5: up
    {0x1.ffffffffffffdp+48, "562949953421311.81200000"},  // ...311812|5: stays
    {-0x1.fffffffffffffp+48, "-562949953421311.93800000"},
    {123456789012.345678, "123456789012.34567300"},
    {0x1.fffffffffffffp+51, "4503599627370495.50000000"},
    {0x1.fffffffffffffp+52, "9007199254740991.00000000"},
    {0x1.1c37937e08001p+53, "10000000000000002.00000000"},
    // e = 18: fixed; e = 19: scientific
    {0x1.6345785d8ap+56, "100000000000000000.00000000"},
    {0x1.bc16d674ec7ffp+59, "999999999999999872.00000000"},
    {-0x1.bc16d674ec7ffp+59, "-999999999999999872.00000000"},
    {1e18, "1E18"},
    {-1e18, "-1E18"},
    {1.5e18, "1.5E18"},
    {0x1p+60, "1.15292150460684698E18"},  // 1152921504606846976
    {1e19, "1E19"},
    {0x1.56a95319d63e1p+63, "1.23456789012345672E19"},
    {-1e20, "-1E20"},
    {FLT_MAX, "3.4028234663852886E38"},   // ...859|81: up, trailing zero gone
    {-FLT_MAX, "-3.4028234663852886E38"},
    {DBL_MAX, "1.79769313486231571E308"},
    {-DBL_MAX, "-1.79769313486231571E308"},
    {1e100, "1.00000000000000002E100"},  // 10000000000000000159...: up
    {0x1p+100, "1.2676506002282294E30"},  // 1267650600228229401496703205376
};

TEST(Format, EighteenDigitsAndScientific) { CheckTable(kEighteenDigits); }

TEST(Format, NotFinite)
{
    EXPECT_EQ(Format(HUGE_VAL), "INF");
    EXPECT_EQ(Format(-HUGE_VAL), "-INF");
    EXPECT_EQ(Format(std::nan("")), "NAN");
}

void ExpectLikeReference(double value)
{
    const std::string expected = FormatFixed8Reference(value);
    ASSERT_EQ(Format(value), expected) << Hex(value);
}

// Random bit patterns of Float, drawn as Bits from Engine seeded with seed.
template <typename Float, typename Bits, typename Engine>
void ExpectRandomPatternsLikeReference(typename Engine::result_type seed, int count)
{
    static_assert(sizeof(Bits) == sizeof(Float));
    Engine random(seed);
    for (int i = 0; i < count; ++i) {
        const Bits bits = static_cast<Bits>(random());
        Float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            ExpectLikeReference(value);
    }
}

TEST(Format, RandomFloatsMatchReference)
{
    ExpectRandomPatternsLikeReference<float, uint32_t, std::mt19937>(2024, 40000);
}

TEST(Format, RandomDoublesMatchReference)
{
    ExpectRandomPatternsLikeReference<double, uint64_t, std::mt19937_64>(99, 15000);
}

TEST(Format, SampleRangeMatchesReference)
{
    // The magnitudes a transform run writes, log-uniform from 1e-10 to 1e20.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-10.0, 20.0);
    for (int i = 0; i < 40000; ++i) {
        double d = std::pow(10.0, exponent(random));
        if (random() & 1)
            d = -d;
        ExpectLikeReference(d);
        ExpectLikeReference(static_cast<float>(d));
    }
}

TEST(Format, AroundPowersOfTen)
{
    for (int k = -10; k <= 20; ++k) {
        const double p = std::pow(10.0, k);
        double up = p, down = p;
        for (int i = 0; i < 64; ++i) {
            ExpectLikeReference(up);
            ExpectLikeReference(-down);
            up = std::nextafter(up, HUGE_VAL);
            down = std::nextafter(down, 0.0);
        }
        float fu = static_cast<float>(p), fd = fu;
        for (int i = 0; i < 64; ++i) {
            ExpectLikeReference(fu);
            ExpectLikeReference(fd);
            fu = std::nextafter(fu, HUGE_VALF);
            fd = std::nextafter(fd, 0.0f);
        }
    }
}

TEST(Format, AroundHalvesOfTheEighthDecimal)
{
    // Doubles and floats right around x.xxxxxxxx5, where the 18-digit
    // rounding and the half-away rounding meet.
    std::mt19937_64 random(11);
    for (int i = 0; i < 3000; ++i) {
        const int integerDigits = static_cast<int>(random() % 11);
        std::string text = integerDigits == 0 ? "0" : std::to_string(1 + random() % 9);
        for (int j = 1; j < integerDigits; ++j)
            text += static_cast<char>('0' + random() % 10);
        text += '.';
        for (int j = 0; j < 8; ++j)
            text += static_cast<char>('0' + random() % 10);
        text += '5';
        const double d = std::strtod(text.c_str(), nullptr);
        double a = d, b = d;
        for (int j = 0; j < 3; ++j) {
            ExpectLikeReference(a);
            ExpectLikeReference(-b);
            a = std::nextafter(a, HUGE_VAL);
            b = std::nextafter(b, 0.0);
        }
        const float f = std::strtof(text.c_str(), nullptr);
        ExpectLikeReference(f);
        ExpectLikeReference(std::nextafter(f, 0.0f));
        ExpectLikeReference(std::nextafter(f, HUGE_VALF));
    }
}

TEST(Format, AllFloatsOfSomeBinades)
{
    // Every float in [1, 2), [2^-27, 2^-26) (around 5e-9) and [2^63, 2^64)
    // (19 to 20 integer digits), a sampled stride to keep the time short.
    for (const float start : {1.0f, 0x1p-27f, 0x1p-28f, 0x1p63f, 0x1p59f}) {
        uint32_t bits;
        std::memcpy(&bits, &start, sizeof bits);
        for (uint32_t i = 0; i < (1u << 23); i += 997) {
            const uint32_t b = bits + i;
            float f;
            std::memcpy(&f, &b, sizeof f);
            ExpectLikeReference(f);
        }
    }
}

} // namespace
} // namespace tornel
