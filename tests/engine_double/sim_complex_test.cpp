#include <gtest/gtest.h>

#include <cmath>

#include "sim_complex.h"

namespace {

void ExpectBits(TSimComplex expected, TSimComplex actual)
{
    EXPECT_EQ(expected.Re, actual.Re);
    EXPECT_EQ(expected.Im, actual.Im);
    EXPECT_EQ(std::signbit(expected.Re), std::signbit(actual.Re));
    EXPECT_EQ(std::signbit(expected.Im), std::signbit(actual.Im));
}

TEST(SimComplex, Examples)
{
    ExpectBits({-1, 0}, SimMul({0, 1}, {0, 1}));
    ExpectBits({11, -2}, SimMul({3, 4}, {1, -2}));
    ExpectBits({1, -3}, SimScale({2, -6}, 0.5));
    ExpectBits({-2.5, 7}, SimScale({2.5, -7}, -1));
    ExpectBits({0, 0}, SimSub({0.3, -7.1}, {0.3, -7.1}));
    ExpectBits({3.5, -1}, SimAdd({1, 2}, {2.5, -3}));
}

// The operations round once from extended precision, which differs from
// plain double arithmetic in these cases.
TEST(SimComplex, RoundsOnceFromExtendedPrecision)
{
    // 1 + (2^-53 + 2^-105) is 1 + 2^-53 in extended precision, a tie that
    // rounds to 1; rounded directly it would be 1 + 2^-52.
    const double justAboveHalfUlp = std::ldexp(1.0 + std::ldexp(1.0, -52), -53);
    ExpectBits({1, 0}, SimAdd({1, 0}, {justAboveHalfUlp, 0}));

    // (1 + 2^-30)^2 - 1 keeps its 2^-60 term, which a double product loses.
    const double a = 1 + std::ldexp(1.0, -30);
    ExpectBits({std::ldexp(1.0, -29) + std::ldexp(1.0, -60), 2 * a}, SimMul({a, 1}, {a, 1}));
}

} // namespace
