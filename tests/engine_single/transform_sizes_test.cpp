// Properties of the transform that hold at every size, through AsmFFT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine_test_support.h"

namespace {

class TransformOfSize : public ::testing::TestWithParam<int> {
protected:
    const int n = GetParam();

    Block Constant(TAsmComplex value) const { return Block(n, value); }

    Block Impulse() const
    {
        Block block(n, TAsmComplex{0, 0});
        block[0] = {1, 0};
        return block;
    }

    // A direct transform of every bin is quadratic in N: past 1024 points a
    // spread of 64 bins, covering every residue modulo 4, stands for all.
    std::vector<int> CheckedBins() const
    {
        std::vector<int> bins;
        if (n <= 1024) {
            for (int k = 0; k < n; ++k)
                bins.push_back(k);
        } else {
            for (int j = 0; j < 64; ++j)
                bins.push_back(j * (n / 64 + 1) % n);
        }
        return bins;
    }
};

void ExpectAll(const Block& got, const Block& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(SameBits(got[i], want[i]))
            << "position " << i << ": " << got[i].Re << " " << got[i].Im;
}

TEST_P(TransformOfSize, ImpulseAndOnesAreExact)
{
    Block impulse = Impulse();
    AsmFFT(impulse.data(), n, false, true, false, nullptr);
    ExpectAll(impulse, Constant({1, 0}));

    Block ones = Constant({1, 0});
    AsmFFT(ones.data(), n, false, true, false, nullptr);
    Block onesWant = Constant({0, 0});
    onesWant[0] = {static_cast<float>(n), 0};
    ExpectAll(ones, onesWant);

    Block inverseImpulse = Impulse();
    AsmFFT(inverseImpulse.data(), n, true, false, false, nullptr);
    ExpectAll(inverseImpulse, Constant({1, 0}));
}

// exp(-2 pi i n/N) is frequency 1 for the positive exponent, which the
// scrambled order puts at N/2; exp(+2 pi i n/N) is frequency N - 1, at 3N/4.
TEST_P(TransformOfSize, SignOfTheExponent)
{
    if (n < 4)
        GTEST_SKIP() << "frequencies 1 and N - 1 coincide";
    for (int sign : {-1, +1}) {
        Block block(n);
        for (int j = 0; j < n; ++j) {
            const double angle = 2 * 3.14159265358979323846 * j / n;
            block[j] = {static_cast<float>(std::cos(angle)),
                        static_cast<float>(sign * std::sin(angle))};
        }
        AsmFFT(block.data(), n, false, true, false, nullptr);
        const int peak = sign < 0 ? n / 2 : 3 * n / 4;
        EXPECT_NEAR(block[peak].Re, n, 1e-5 * n) << "sign " << sign;
        EXPECT_NEAR(block[peak].Im, 0, 1e-5 * n) << "sign " << sign;
        block[peak] = {0, 0};
        for (int p = 0; p < n; ++p)
            ASSERT_LT(std::hypot(block[p].Re, block[p].Im), 1e-5 * n) << "position " << p;
    }
}

TEST_P(TransformOfSize, ForwardThenInverseWithoutReorderingReturnsTheBlock)
{
    const Block original = RandomBlock(n, 11);
    Block block = original;
    AsmFFT(block.data(), n, false, true, false, nullptr);
    AsmFFT(block.data(), n, true, true, false, nullptr);
    float worst = 0;
    for (int j = 0; j < n; ++j)
        worst = std::max({worst, std::fabs(block[j].Re - original[j].Re),
                          std::fabs(block[j].Im - original[j].Im)});
    EXPECT_LT(worst, 1e-6);
}

TEST_P(TransformOfSize, ForwardMatchesTheDirectTransform)
{
    const Block input = RandomBlock(n, 1);
    Block block = input;
    AsmFFT(block.data(), n, false, true, true, nullptr);
    const std::vector<int> bins = CheckedBins();
    EXPECT_LT(RelativeRmsError(block, DirectDft(input, +1, 1, bins), bins), 2e-7);
}

TEST_P(TransformOfSize, InverseMatchesTheDirectTransform)
{
    const Block input = RandomBlock(n, 2);
    Block block = input;
    AsmFFT(block.data(), n, true, true, true, nullptr);
    const std::vector<int> bins = CheckedBins();
    EXPECT_LT(RelativeRmsError(block, DirectDft(input, -1, 1.0L / n, bins), bins), 2e-7);
}

// The scratch area the caller passes ends up holding the block as it stood
// before the reordering; the result is the same as with a temporary area.
TEST_P(TransformOfSize, ReorderingThroughABufferOrATemporary)
{
    for (bool inverse : {false, true}) {
        const Block input = RandomBlock(n, 5);
        Block viaTemporary = input, viaBuffer = input, unordered = input;
        Block buffer(n, TAsmComplex{-7, -7});
        AsmFFT(viaTemporary.data(), n, inverse, true, true, nullptr);
        AsmFFT(viaBuffer.data(), n, inverse, true, true, buffer.data());
        ExpectAll(viaBuffer, viaTemporary);
        if (inverse) {
            Block scaled = input;
            AsmScale(scaled.data(), n, 1.0f / n);
            ExpectAll(buffer, scaled);
        } else {
            AsmFFT(unordered.data(), n, false, true, false, nullptr);
            ExpectAll(buffer, unordered);
            AsmReorder(viaBuffer.data(), n, BitRevTable(n), true, nullptr);
            ExpectAll(viaBuffer, unordered);
        }
    }
}

// Every element moves to the place the table gives it, at every size (the
// large ones move theirs group by group).
TEST_P(TransformOfSize, ReorderingFollowsTheTable)
{
    const uint16_t* table = BitRevTable(n);
    Block original(n);
    for (int j = 0; j < n; ++j)
        original[j] = {static_cast<float>(j), static_cast<float>(-j)};
    Block gathered = original, scattered = original;
    AsmReorder(gathered.data(), n, table, false, nullptr);
    AsmReorder(scattered.data(), n, table, true, nullptr);
    for (int j = 0; j < n; ++j) {
        ASSERT_EQ(gathered[j].Re, original[table[j]].Re) << "position " << j;
        ASSERT_EQ(gathered[j].Im, original[table[j]].Im) << "position " << j;
        ASSERT_EQ(scattered[table[j]].Re, original[j].Re) << "position " << j;
        ASSERT_EQ(scattered[table[j]].Im, original[j].Im) << "position " << j;
    }
}

// The engine reports nothing: a result beyond the float range is stored as
// infinite (or becomes NaN on the way), for the caller to detect.
TEST_P(TransformOfSize, OverflowBecomesNonFinite)
{
    const float huge = std::numeric_limits<float>::max();
    Block block = Constant({huge, -huge});
    AsmFFT(block.data(), n, false, true, true, nullptr);
    EXPECT_FALSE(std::isfinite(block[0].Re));
    EXPECT_FALSE(std::isfinite(block[0].Im));
}

INSTANTIATE_TEST_SUITE_P(AllSizes, TransformOfSize, ::testing::ValuesIn(EngineSizes()),
                         [](const auto& info) { return "N" + std::to_string(info.param); });

} // namespace
