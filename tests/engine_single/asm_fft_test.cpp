// The entry operation on the worked examples and its flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine_test_support.h"

namespace {

// Values as the program prints them, with eight decimals.
void ExpectPrinted(const Block& got, const std::vector<std::pair<double, double>>& want)
{
    // ASSERT_EQ returns from this helper on a size mismatch, which keeps the loop from indexing
    // past the end of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // The tolerance is half a unit in the eighth decimal plus a little slack. From magnitude
        // 0.125 up, neighbouring floats are at least 1.49e-8 apart, so at most one float passes.
        EXPECT_NEAR(got[i].Re, want[i].first, 5.01e-9) << "position " << i;
        EXPECT_NEAR(got[i].Im, want[i].second, 5.01e-9) << "position " << i;
    }
}

Block Ramp8()
{
    Block block;
    for (int n = 1; n <= 8; ++n)
        block.push_back({static_cast<float>(n), 0});
    return block;
}

TEST(AsmFFT, TwoPointsRoundTripExactly)
{
    Block block = {{1, 2}, {3, 4}};
    // The three flags are, in order, inverse, scale and natural output order. Here 1 + 3 = 4 and 2
    // + 4 = 6 come first, then the differences; the scaled inverse halves the sums and differences
    // of those to restore the input.
    AsmFFT(block.data(), 2, false, true, true, nullptr);
    ExpectPrinted(block, {{4, 6}, {-2, -2}});
    AsmFFT(block.data(), 2, true, true, true, nullptr);
    ExpectPrinted(block, {{1, 2}, {3, 4}});
}

// The sign of the imaginary part at frequency 1 tells the positive exponent
// from the negative one.
TEST(AsmFFT, EightPointRampForward)
{
    // Frequency 1 of the ramp is -4 - 4i * cot(22.5 degrees), about -4 - 9.65685425i, so forward
    // uses the positive exponent, the opposite of the double-precision engine. The listed
    // 9.65685463 is the single-precision result rather than the rounded exact value, so a change
    // in the order of operations can fail this test.
    Block block = Ramp8();
    AsmFFT(block.data(), 8, false, true, true, nullptr);
    ExpectPrinted(block, {{36, 0},
                          {-4, -9.65685463},
                          {-4, -4},
                          {-4, -1.65685415},
                          {-4, 0},
                          {-4, 1.65685415},
                          {-4, 4},
                          {-4, 9.65685463}});
}

TEST(AsmFFT, EightPointRampInverse)
{
    // Since the input is real, reversing the exponent just flips the imaginary signs of the
    // forward result. Scaling then divides by 8: 36 / 8 = 4.5 and 9.65685463 / 8 = 1.20710683.
    Block block = Ramp8();
    AsmFFT(block.data(), 8, true, true, true, nullptr);
    ExpectPrinted(block, {{4.5, 0},
                          {-0.5, 1.20710683},
                          {-0.5, 0.5},
                          {-0.5, 0.20710677},
                          {-0.5, 0},
                          {-0.5, -0.20710677},
                          {-0.5, -0.5},
                          {-0.5, -1.20710683}});
    // The previous call overwrote the block, so the ramp is built again. With the scale flag off,
    // the values are eight times those above.
    block = Ramp8();
    AsmFFT(block.data(), 8, true, false, true, nullptr);
    ExpectPrinted(block, {{36, 0},
                          {-4, 9.65685463},
                          {-4, 4},
                          {-4, 1.65685415},
                          {-4, 0},
                          {-4, -1.65685415},
                          {-4, -4},
                          {-4, -9.65685463}});
}

// An impulse at position 1 turns output k into exp(+2*pi*i*k/16), so the block reads out the roots
// of unity the engine works with.
TEST(AsmFFT, SixteenPointImpulseGivesTheTwiddles)
{
    Block block(16, TAsmComplex{0, 0});
    block[1] = {1, 0};
    Block scrambled = block;
    AsmFFT(block.data(), 16, false, true, true, nullptr);
    EXPECT_NEAR(block[1].Re, 0.92387950, 5.01e-9);
    EXPECT_NEAR(block[1].Im, 0.38268343, 5.01e-9);
    EXPECT_NEAR(block[2].Re, 0.70710677, 5.01e-9);
    EXPECT_NEAR(block[2].Im, 0.70710677, 5.01e-9);
    // The quarter and half turns must be exact, including the sign of zero, which a computed
    // cosine of pi/2 would not deliver.
    EXPECT_TRUE(SameBits(block[4], TAsmComplex{0, 1}));
    EXPECT_TRUE(SameBits(block[8], TAsmComplex{-1, 0}));
    for (int k = 0; k < 16; ++k) {
        const double angle = 2 * 3.14159265358979323846 * k / 16;
        // 6e-8 is just over 2^-24, the spacing of floats between 0.5 and 1.
        EXPECT_NEAR(block[k].Re, std::cos(angle), 6e-8) << k;
        EXPECT_NEAR(block[k].Im, std::sin(angle), 6e-8) << k;
    }

    // Without reordering, results stay in bit-reversed positions: 1 is 0001 and 8 is 1000, so
    // these two swap. Reversing base-4 digits would instead pair 1 with 4.
    AsmFFT(scrambled.data(), 16, false, true, false, nullptr);
    EXPECT_TRUE(SameBits(scrambled[1], block[8]));
    EXPECT_TRUE(SameBits(scrambled[8], block[1]));
}

TEST(AsmFFT, UnsupportedSizesLeaveTheBlockAlone)
{
    // The block is as long as the largest size tried, so an engine that did process one of these
    // lengths would stay inside the buffer and show up as changed values. The list covers a
    // negative length, zero, one, lengths that are not powers of two, and 32768, a power of two
    // that is still refused.
    const Block original = RandomBlock(32768, 7);
    for (int n : {-16, 0, 1, 3, 12, 32768}) {
        for (bool inverse : {false, true}) {
            Block block = original;
            AsmFFT(block.data(), n, inverse, true, true, nullptr);
            EXPECT_TRUE(std::equal(block.begin(), block.end(), original.begin(), SameBits))
                << "N = " << n;
        }
    }
}

TEST(AsmFFT, ForwardIgnoresScale)
{
    // The copy is taken before either call, so both runs start from identical data and differ in
    // the scale flag alone.
    Block scaled = RandomBlock(64, 3), unscaled = scaled;
    AsmFFT(scaled.data(), 64, false, true, true, nullptr);
    AsmFFT(unscaled.data(), 64, false, false, true, nullptr);
    EXPECT_TRUE(std::equal(scaled.begin(), scaled.end(), unscaled.begin(), SameBits));
}

// A program may make the engine ready more than once (a library and its
// caller each asking for it); the tables must come out the same each time.
TEST(AsmFFT, StartingUpAgainChangesNoResult)
{
    std::vector<Block> before;
    for (int n : EngineSizes()) {
        for (bool inverse : {false, true}) {
            // The fixed seed lets the second round recreate this input without storing it.
            before.push_back(RandomBlock(n, 11));
            AsmFFT(before.back().data(), n, inverse, true, true, nullptr);
        }
    }
    InitAsmFFT();
    // Indexes the stored results, so the loops below must visit sizes and directions in the same
    // order as those above.
    size_t i = 0;
    for (int n : EngineSizes()) {
        for (bool inverse : {false, true}) {
            Block again = RandomBlock(n, 11);
            AsmFFT(again.data(), n, inverse, true, true, nullptr);
            EXPECT_TRUE(std::equal(again.begin(), again.end(), before[i++].begin(), SameBits))
                << "N = " << n << (inverse ? ", inverse" : ", forward");
        }
    }
}

TEST(AsmScale, SmallProductsBecomeSubnormalOrZero)
{
    // 0x00800000 is the smallest normal float, 2^-126, so its half, 2^-127, exists just as a
    // subnormal. Arithmetic that flushes subnormals to zero would fail the first two checks.
    Block block = {{FromBits(0x00800000), -FromBits(0x00800001)}, {FromBits(0x00000001), 3}};
    AsmScale(block.data(), 2, 0.5f);
    EXPECT_EQ(Bits(block[0].Re), 0x00400000u);
    EXPECT_EQ(Bits(block[0].Im), 0x80400000u); // 0x...1 / 2 is a tie, to even
    EXPECT_EQ(Bits(block[1].Re), 0x00000000u); // half the smallest subnormal, to even
    EXPECT_EQ(block[1].Im, 1.5f);
}

} // namespace
