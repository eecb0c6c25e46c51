/*
 * Checks the planning that comes before a transform: splitting a length into radices, deriving the
 * running products of those radices, and reordering the input by them. The data flows one way:
 * SimFactorize fills a TSimFactors, SimDeriveProducts adds the products to it, and SimPermute
 * reads the result, so the later tests repeat the earlier calls in that order. Expected lists and
 * orders are written out by hand or built by small helpers, and compared exactly.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>
#include <ostream>
#include <string>

#include "sim_factors.h"

namespace {

// Copies just the first Count entries, so whatever the fixed array holds beyond them does not
// enter the comparison.
std::vector<int32_t> FactorList(int32_t N)
{
    const TSimFactors factors = SimFactorize(N);
    return {factors.Factor, factors.Factor + factors.Count};
}

struct FactorCase {
    int32_t N;
    std::vector<int32_t> factors;
};

std::ostream& operator<<(std::ostream& os, const FactorCase& c) { return os << "N = " << c.N; }

class SimFactorizeTest : public testing::TestWithParam<FactorCase> {};

TEST_P(SimFactorizeTest, ListsRadicesWithLargePrimesFirst)
{
    const FactorCase& c = GetParam();
    EXPECT_EQ(c.factors, FactorList(c.N));
}

// 3^19 = 1162261467 is the largest power of three that fits in int32_t, hence a list of 19
// entries.
const std::vector<int32_t> cNineteenThrees(19, 3);

// The list for 16 * 3^17: replacing both ends of nineteen 3s leaves 4, seventeen 3s, 4, which is
// again 19 entries.
std::vector<int32_t> FourThreesFour()
{
    std::vector<int32_t> list(19, 3);
    list.front() = 4;
    list.back() = 4;
    return list;
}

// Each expected list multiplies back to N, for example 4 * 3 * 4 = 48 and 11 * 7 * 7 = 539.
// Factorizing sets no limit on primes: 1031 and 2147483647 come back as their own single factor,
// although the transform itself refuses 1031. The generated names contain N alone, so a length may
// appear once in this list.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SimFactorizeTest,
    testing::Values(
        // The window's block sizes.
        FactorCase{2, {2}}, FactorCase{4, {4}}, FactorCase{8, {8}}, FactorCase{16, {4, 4}},
        FactorCase{32, {4, 8}}, FactorCase{64, {8, 8}}, FactorCase{128, {4, 4, 8}},
        FactorCase{256, {4, 8, 8}}, FactorCase{512, {8, 8, 8}},
        FactorCase{1024, {4, 4, 8, 8}}, FactorCase{2048, {4, 8, 8, 8}},
        FactorCase{4096, {8, 8, 8, 8}}, FactorCase{8192, {4, 4, 8, 8, 8}},
        FactorCase{16384, {4, 8, 8, 8, 8}},
        // A trailing 2 pairs with the last 8 only.
        FactorCase{20, {2, 10}}, FactorCase{48, {4, 3, 4}}, FactorCase{160, {4, 4, 10}},
        // Mixed and prime lengths.
        FactorCase{1, {1}}, FactorCase{6, {2, 3}}, FactorCase{12, {3, 4}}, FactorCase{14, {7, 2}},
        FactorCase{30, {3, 10}}, FactorCase{90, {3, 3, 10}}, FactorCase{360, {3, 3, 4, 10}},
        FactorCase{539, {11, 7, 7}}, FactorCase{1000, {10, 10, 10}},
        FactorCase{1021, {1021}}, FactorCase{2042, {1021, 2}}, FactorCase{1031, {1031}},
        FactorCase{1021 * 1021, {1021, 1021}}, FactorCase{2147483647, {2147483647}},
        // The longest lists fit the capacity.
        FactorCase{1162261467, cNineteenThrees}, FactorCase{16 * 129140163, FourThreesFour()}),
    [](const testing::TestParamInfo<FactorCase>& info) { return "N" + std::to_string(info.param.N); });

// With 48 = 4 * 3 * 4, Before[i] is the product of the factors ahead of i (1, 4, 4 * 3) and
// From[i] the product from i to the end (48, 3 * 4, 4). From has one entry more than Count, a
// closing 1, and Before[i] * From[i] is N for each factor.
TEST(SimDeriveProducts, ProductsBeforeAndFromEachFactor)
{
    TSimFactors factors = SimFactorize(48);
    SimDeriveProducts(48, factors);
    ASSERT_EQ(3, factors.Count);
    EXPECT_EQ((std::vector<int32_t>{1, 4, 12}), std::vector<int32_t>(factors.Before, factors.Before + 3));
    EXPECT_EQ((std::vector<int32_t>{48, 12, 4, 1}), std::vector<int32_t>(factors.From, factors.From + 4));
}

struct PermuteCase {
    int32_t N;
    std::vector<int> sources; // y[i] takes x[sources[i]]
};

std::ostream& operator<<(std::ostream& os, const PermuteCase& c) { return os << "N = " << c.N; }

class SimPermuteTest : public testing::TestWithParam<PermuteCase> {};

TEST_P(SimPermuteTest, TakesInputInDigitReversedOrder)
{
    const PermuteCase& c = GetParam();
    TSimFactors factors = SimFactorize(c.N);
    SimDeriveProducts(c.N, factors);
    std::vector<TSimComplex> x(c.N);
    // Each value carries its own index, so the output shows directly where it was taken from.
    for (int32_t i = 0; i < c.N; ++i)
        x[i] = {double(i), double(-i)};
    // No input equals {-1, -1}, and it also breaks the Re == -Im check below, so a position that
    // SimPermute skips is noticed.
    std::vector<TSimComplex> y(c.N, TSimComplex{-1, -1});

    SimPermute(c.N, factors, x.data(), y.data());

    std::vector<int> sources;
    for (const TSimComplex& v : y) {
        EXPECT_EQ(v.Re, -v.Im);
        sources.push_back(int(v.Re));
    }
    EXPECT_EQ(c.sources, sources);
}

std::vector<int> Identity(int N)
{
    std::vector<int> order(N);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// For 48 = 4 * 3 * 4, write i = a + 4b + 12c with a < 4, b < 3, c < 4; the source is then 12a + 4b
// + c. Position 5 has a = 1, b = 1, c = 0 and takes x[16]; position 17 has a = b = c = 1 and takes
// x[17].
INSTANTIATE_TEST_SUITE_P(
    Lengths, SimPermuteTest,
    testing::Values(
        PermuteCase{12, {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}},
        PermuteCase{16, {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}},
        PermuteCase{14, {0, 2, 4, 6, 8, 10, 12, 1, 3, 5, 7, 9, 11, 13}},
        PermuteCase{48, {0, 12, 24, 36, 4, 16, 28, 40, 8, 20, 32, 44,
                         1, 13, 25, 37, 5, 17, 29, 41, 9, 21, 33, 45,
                         2, 14, 26, 38, 6, 18, 30, 42, 10, 22, 34, 46,
                         3, 15, 27, 39, 7, 19, 31, 43, 11, 23, 35, 47}},
        // A single factor permutes as a plain copy.
        PermuteCase{1, Identity(1)}, PermuteCase{8, Identity(8)}, PermuteCase{10, Identity(10)},
        PermuteCase{1021, Identity(1021)}),
    [](const testing::TestParamInfo<PermuteCase>& info) { return "N" + std::to_string(info.param.N); });

} // namespace
