/*
 * Calls the fixed-size kernels directly and compares their output bit for bit with values known in
 * advance. Impulses expose the twiddles and the output order, round trips expose the rounding, and
 * a suite over forward and inverse pairs covers what holds at each kernel size.
 */
#include <gtest/gtest.h>
#include <ostream>
#include <string>

#include "asm_kernels.h"
#include "engine_test_support.h"

namespace {

// The floats nearest to sqrt(1/2), cos(pi/8) and sin(pi/8).
const float r = FromBits(0x3F3504F3), c = FromBits(0x3F6C835E), s = FromBits(0x3EC3EF15);

Block ImpulseAt(int n, int position)
{
    Block block(n, TAsmComplex{0, 0});
    block[position] = {1, 0};
    return block;
}

void ExpectBlock(const Block& got, const Block& want)
{
    // A size mismatch ends the helper here, before the loop could index past the end of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(SameBits(got[i], want[i]))
            << "position " << i << ": got " << got[i].Re << " " << got[i].Im << ", want "
            << want[i].Re << " " << want[i].Im;
}

TEST(Kernels, TwoPointsForwardAndBack)
{
    Block block = {{1, 2}, {3, 4}};
    FFT2(block.data());
    ExpectBlock(block, {{4, 6}, {-2, -2}});
    IFFT2(block.data());
    // The pair does not scale, so the input comes back multiplied by 2: 4 + (-2) = 2 and 4 - (-2)
    // = 6.
    ExpectBlock(block, {{2, 4}, {6, 8}});
}

// A unit impulse at position 1 yields the twiddles themselves, in the
// scrambled order.
TEST(Kernels, ImpulseAtOneForward)
{
    Block four = ImpulseAt(4, 1);
    FFT4(four.data());
    ExpectBlock(four, {{1, 0}, {-1, 0}, {0, 1}, {0, -1}});

    const Block eightWant = {{1, 0}, {-1, 0}, {0, 1},   {0, -1},
                             {r, r}, {-r, -r}, {r, -r}, {-r, r}};
    Block eight = ImpulseAt(8, 1);
    FFT8(eight.data());
    ExpectBlock(eight, eightWant);

    // Even frequencies 2m of 16 points have the same twiddles as frequencies m of 8 points, so the
    // first half repeats the smaller result and only the odd frequencies are new.
    Block sixteenWant = eightWant;
    sixteenWant.insert(sixteenWant.end(),
                       {{c, s}, {-c, -s}, {-s, c}, {s, -c}, {c, -s}, {-c, s}, {s, c}, {-s, -c}});
    Block sixteen = ImpulseAt(16, 1);
    FFT16(sixteen.data());
    ExpectBlock(sixteen, sixteenWant);
}

// The residues come from r * r and c * c + s * s not being exact in single
// precision; they pin down where each kernel rounds.
TEST(Kernels, RoundTripResidues)
{
    const float residue8 = FromBits(0x341302AE), residue16 = FromBits(0x34F51B8E);

    Block eight = ImpulseAt(8, 1);
    FFT8(eight.data());
    IFFT8(eight.data());
    Block eightWant(8, TAsmComplex{0, 0});
    eightWant[1] = {8, 0};
    // Position 5 receives 4 - 8 * r * r, about 1.4e-7. Position 1 receives 4 + 8 * r * r, whose
    // equally small deviation vanishes when rounded to 8.
    eightWant[5] = {residue8, 0};
    ExpectBlock(eight, eightWant);

    Block sixteen = ImpulseAt(16, 1);
    FFT16(sixteen.data());
    IFFT16(sixteen.data());
    Block sixteenWant(16, TAsmComplex{0, 0});
    sixteenWant[1] = {16, 0};
    sixteenWant[5] = {residue8, 0};
    sixteenWant[13] = {residue8, 0};
    // Here the even frequencies contribute 8 and the odd ones subtract 8 * (c * c + s * s), which
    // leaves about 4.6e-7.
    sixteenWant[9] = {residue16, 0};
    ExpectBlock(sixteen, sixteenWant);
}

// n must be the size both kernels work on, since it sets the length of the blocks they are given.
struct KernelPairCase {
    int n;
    TKernel forward;
    TKernel inverse;
};

// Lets a failure message name the size instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const KernelPairCase& c) { return os << "N = " << c.n; }

class KernelOfSize : public ::testing::TestWithParam<KernelPairCase> {};

TEST_P(KernelOfSize, OnesAndImpulses)
{
    const auto [n, forward, inverse] = GetParam();
    const float size = static_cast<float>(n);
    Block ones(n, TAsmComplex{1, 1});
    forward(ones.data());
    // The comparison is by bits, so the cancelled sums must be +0, not -0.
    Block onesWant(n, TAsmComplex{0, 0});
    onesWant[0] = {size, size};
    ExpectBlock(ones, onesWant);

    Block impulse = ImpulseAt(n, 0);
    forward(impulse.data());
    ExpectBlock(impulse, Block(n, TAsmComplex{1, 0}));

    Block inverseImpulse = ImpulseAt(n, 0);
    inverse(inverseImpulse.data());
    // The inverse kernel leaves out the factor 1 / n, hence ones here as well.
    ExpectBlock(inverseImpulse, Block(n, TAsmComplex{1, 0}));
}

INSTANTIATE_TEST_SUITE_P(FixedKernels, KernelOfSize,
                         ::testing::Values(KernelPairCase{2, FFT2, IFFT2},
                                           KernelPairCase{4, FFT4, IFFT4},
                                           KernelPairCase{8, FFT8, IFFT8},
                                           KernelPairCase{16, FFT16, IFFT16}),
                         [](const auto& info) { return "N" + std::to_string(info.param.n); });

} // namespace
