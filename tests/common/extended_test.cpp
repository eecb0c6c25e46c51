// The software extended type: a table of edge cases per operation, and where
// long double is the x87 format, seeded random comparisons against it.
#include "extended.h"
#include "x87_bits.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace {

constexpr uint64_t kInt = uint64_t(1) << 63;

Extended Bits(uint16_t signExponent, uint64_t significand)
{
    return Extended::FromBits(signExponent, significand);
}

Extended Pow2(int e) { return Extended::FromParts(false, 1, e); }

// The smallest subnormal and the largest finite value.
const Extended kTiny = Bits(0, 1);
const Extended kMax = Bits(0x7FFE, ~uint64_t(0));
const Extended kInf = Bits(0x7FFF, kInt);
const Extended kIndefinite = Bits(0xFFFF, kInt | kInt >> 1);

::testing::AssertionResult SameBits(Extended got, Extended want)
{
    if (got.SignExponent() == want.SignExponent() && got.Significand() == want.Significand())
        return ::testing::AssertionSuccess();
    char text[80];
    std::snprintf(text, sizeof text, "got %04X:%016llX, want %04X:%016llX", got.SignExponent(),
                  static_cast<unsigned long long>(got.Significand()), want.SignExponent(),
                  static_cast<unsigned long long>(want.Significand()));
    return ::testing::AssertionFailure() << text;
}

struct Case {
    const char* what;
    Extended got;
    Extended want;
};

TEST(Extended, EdgeCasesOfEachOperation)
{
    const Extended one = 1;
    const Case cases[] = {
        // Ties at the 64th bit go to even; anything above a tie rounds up.
        {"1 + 2^-64 ties to 1", one + Pow2(-64), one},
        {"1 + 3 2^-64 ties up to even", one + Extended::FromParts(false, 3, -64),
         one + Pow2(-62)},
        {"(1 + 2^-63) + 2^-64 ties up", (one + Pow2(-63)) + Pow2(-64), one + Pow2(-62)},
        {"1 + (2^-64 + 2^-120) rounds up", one + (Pow2(-64) + Pow2(-120)), one + Pow2(-63)},
        {"1 - 2^-65 ties to 1", one - Pow2(-65), one},
        {"1 - 2^-64 is exact", one - Pow2(-64), Bits(0x3FFE, ~uint64_t(0))},
        // A carry across the whole significand.
        {"(2 - 2^-63) + 2^-63", Bits(0x3FFF, ~uint64_t(0)) + Pow2(-63), Extended(2)},
        {"(2^64 - 1) * (2^64 - 1)", Extended(~uint64_t(0)) * Extended(~uint64_t(0)),
         Extended::FromParts(false, (kInt - 1), 65)},
        // Cancellation to zero: +0 except -0 - +0 and -0 + -0.
        {"x - x", Extended(3) - Extended(3), Extended(0)},
        {"-x + x", -Extended(3) + Extended(3), Extended(0)},
        {"-0 + -0", -Extended(0) + -Extended(0), -Extended(0)},
        {"-0 - 0", -Extended(0) - Extended(0), -Extended(0)},
        {"0 * -1", Extended(0) * -one, -Extended(0)},
        // Subnormal results and their rounding.
        {"smallest normal / 2", Pow2(-16382) / Extended(2), Bits(0, kInt >> 1)},
        {"smallest subnormal / 2 ties to 0", kTiny / Extended(2), Extended(0)},
        {"smallest subnormal * 0.75 rounds up", kTiny * Extended(0.75), kTiny},
        {"subnormal + subnormal carries into normal", Bits(0, kInt >> 1) + Bits(0, kInt >> 1),
         Pow2(-16382)},
        {"3 smallest subnormal / 2 ties to even", Bits(0, 3) / Extended(2), Bits(0, 2)},
        // The overflow threshold: past the largest value plus half a unit.
        {"max + half unit ties to infinity", kMax + Pow2(16383 - 64), kInf},
        {"max + less than half a unit", kMax + Pow2(16383 - 65), kMax},
        {"max * 2", kMax * Extended(2), kInf},
        {"-max * 2", -kMax * Extended(2), -kInf},
        {"1 / 0", one / Extended(0), kInf},
        // Invalid operations give the indefinite NaN.
        {"inf - inf", kInf - kInf, kIndefinite},
        {"0 * inf", Extended(0) * kInf, kIndefinite},
        {"0 / 0", Extended(0) / Extended(0), kIndefinite},
        // Division.
        {"1 / 3", one / Extended(3), Bits(0x3FFD, 0xAAAAAAAAAAAAAAABull)},
        {"2 / 3", Extended(2) / Extended(3), Bits(0x3FFE, 0xAAAAAAAAAAAAAAABull)},
        // Conversions in: exact.
        {"float subnormal", Extended(FLT_TRUE_MIN), Pow2(-149)},
        {"double min", Extended(DBL_MIN), Pow2(-1022)},
        {"INT64_MIN", Extended(INT64_MIN), -Pow2(63)},
        {"UINT64_MAX", Extended(UINT64_MAX), Bits(0x403E, ~uint64_t(0))},
        // Powers of ten, correctly rounded.
        {"10^27", PowerOfTen(27), Extended::FromParts(false, 7450580596923828125ull, 27)},
        {"10^4932", PowerOfTen(4932), Bits(0x7FFE, 0xD72CB2A95C7EF6CDull)},
        // Cosine and sine.
        {"cos 0", Cos(Extended(0)), one},
        {"sin -0", Sin(-Extended(0)), -Extended(0)},
        {"sin 2^-40", Sin(Pow2(-40)), Pow2(-40)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameBits(c.got, c.want)) << c.what;
}

TEST(Extended, ConversionsOutRoundOnceToNearestEven)
{
    const Extended one = 1;
    EXPECT_EQ(float(one + Pow2(-24)), 1.0f);                         // tie to even
    EXPECT_EQ(float(one + Pow2(-24) + Pow2(-60)), 1.0f + FLT_EPSILON); // above the tie
    EXPECT_EQ(double(one + Pow2(-53)), 1.0);
    EXPECT_EQ(double(one + Pow2(-53) + Pow2(-63)), 1.0 + DBL_EPSILON);
    EXPECT_EQ(float(Pow2(-150)), 0.0f);                              // tie with zero
    EXPECT_EQ(float(Pow2(-150) + Pow2(-200)), FLT_TRUE_MIN);
    EXPECT_EQ(double(Pow2(-1075) * Extended(3)), 2 * DBL_TRUE_MIN);  // 1.5 units: even
    EXPECT_TRUE(std::isinf(float(Extended(FLT_MAX) + Pow2(103))));   // the float threshold
    EXPECT_EQ(float(Extended(FLT_MAX) + Pow2(102)), FLT_MAX);
    EXPECT_TRUE(std::signbit(float(-Extended(0))));
    EXPECT_TRUE(std::isnan(double(kIndefinite)));
    EXPECT_EQ(double(Extended(0.1)), 0.1);
    EXPECT_EQ(float(Extended(-0.1f)), -0.1f);
}

TEST(Extended, Comparisons)
{
    const Extended nan = kIndefinite, one = 1;
    EXPECT_TRUE(Extended(0) == -Extended(0));
    EXPECT_FALSE(Extended(0) < -Extended(0));
    EXPECT_TRUE(-kInf < -kMax && -kMax < -one && -one < kTiny && kTiny < kMax && kMax < kInf);
    EXPECT_TRUE(Bits(0, kInt) == Pow2(-16382));  // a pseudo-subnormal equals its normal form
    EXPECT_TRUE(one <= one && one >= one && !(one != one));
    EXPECT_FALSE(nan == nan || nan < one || nan > one || nan <= nan || nan >= one);
    EXPECT_TRUE(nan != nan);
    EXPECT_TRUE(IsInf(-kInf) && !IsInf(kMax) && IsNaN(nan) && !IsNaN(kInf));
}

#if defined(TORNEL_X87_LONG_DOUBLE)

long double Native(Extended x) { return X87FromExtended(x); }
Extended Soft(long double value) { return ExtendedFromX87(value); }

// A canonical encoding with its exponent drawn from the whole range, near
// its ends and near the middle equally often.
Extended RandomValue(std::mt19937_64& random)
{
    const uint64_t r = random();
    uint16_t exponent;
    switch (r & 3) {
    case 0: exponent = uint16_t(r >> 2) & 0x7FFF; break;
    case 1: exponent = uint16_t((r >> 2) % 80); break;
    case 2: exponent = uint16_t(0x7FFF - (r >> 2) % 80); break;
    default: exponent = uint16_t(0x3FFF - 40 + (r >> 2) % 80); break;
    }
    uint64_t significand = random();
    if ((r >> 20 & 7) == 0)
        significand &= ~uint64_t(0) << (r >> 23 & 63);  // few significant bits
    if (exponent == 0x7FFF)
        significand |= kInt;
    else if (exponent == 0)
        significand &= ~kInt;
    else
        significand |= kInt;
    return Bits(uint16_t(exponent | ((r >> 30 & 1) << 15)), significand);
}

TEST(Extended, MatchesNativeLongDoubleOnRandomOperands)
{
    std::mt19937_64 random(24);
    for (int i = 0; i < 400000; ++i) {
        const Extended a = RandomValue(random);
        Extended b = RandomValue(random);
        if (i % 4 == 0)  // operands close in magnitude: cancellation and carries
            b = Bits(uint16_t(a.SignExponent() ^ (random() & 0x8001)), a.Significand() ^ (random() & 0xFFFF));
        const long double x = Native(a), y = Native(b);
        ASSERT_TRUE(SameBits(a + b, Soft(x + y))) << i;
        ASSERT_TRUE(SameBits(a - b, Soft(x - y))) << i;
        ASSERT_TRUE(SameBits(a * b, Soft(x * y))) << i;
        ASSERT_TRUE(SameBits(a / b, Soft(x / y))) << i;
        ASSERT_EQ(a < b, x < y);
        ASSERT_EQ(a == b, x == y);
        ASSERT_EQ(a <= b, x <= y);
        const float f = float(a);
        const float nf = float(x);
        ASSERT_EQ(std::memcmp(&f, &nf, sizeof f), 0) << i;
        const double d = double(a);
        const double nd = double(x);
        ASSERT_EQ(std::memcmp(&d, &nd, sizeof d), 0) << i;
        const double in = __builtin_bit_cast(double, random());
        ASSERT_TRUE(SameBits(Extended(in), Soft(in))) << i;
        const float inf = __builtin_bit_cast(float, uint32_t(random()));
        ASSERT_TRUE(SameBits(Extended(inf), Soft(inf))) << i;
        const int64_t n = int64_t(random()) >> (random() & 63);
        ASSERT_TRUE(SameBits(Extended(n), Soft(static_cast<long double>(n)))) << i;
    }
}

TEST(Extended, PowersOfTenMatchStrtold)
{
    for (int k = 0; k <= 4932; ++k) {
        const std::string text = "1e" + std::to_string(k);
        ASSERT_TRUE(SameBits(PowerOfTen(k), Soft(std::strtold(text.c_str(), nullptr)))) << k;
    }
}

// On the engines' unit roots (bench/extended/trig_angles checks every angle
// the engines use) the results agree bit for bit after the rounding to
// double; elsewhere they differ by at most one unit, where the native
// function is not correctly rounded.
TEST(Extended, CosineAndSineMatchNative)
{
    const long double twoPi = 0xC90FDAA22168C235p-61L;
    for (int m = 2; m <= 65536; ++m) {
        const double omega = static_cast<double>(twoPi / m);
        ASSERT_EQ(double(Cos(Extended(omega))), double(cosl(omega))) << m;
        ASSERT_EQ(double(Sin(Extended(omega))), double(sinl(omega))) << m;
    }
    std::mt19937_64 random(2);
    std::uniform_real_distribution<double> angle(-3.99, 3.99);
    for (int i = 0; i < 20000; ++i) {
        const double x = angle(random);
        for (const auto& [soft, native] : {std::pair{Cos(Extended(x)), cosl(x)},
                                           std::pair{Sin(Extended(x)), sinl(x)}}) {
            const long double difference = Native(soft) - native;
            ASSERT_LE(std::fabs(difference), std::fabs(native) * 0x1p-63L) << x;
        }
    }
}

#endif

} // namespace
