// The split-radix passes on their own: which elements each one combines.
#include <gtest/gtest.h>
#include <ostream>

#include "asm_passes.h"
#include "asm_split_steps.h"
#include "asm_tables.h"
#include "engine_test_support.h"

namespace {

struct PassCase {
    const char* name;
    void (*pass)(TAsmComplex*, const TAsmComplex*, int);
    int n;
    const TAsmComplex* table;
};

std::ostream& operator<<(std::ostream& os, const PassCase& c) { return os << c.name; }

class SplitRadixPass : public ::testing::TestWithParam<PassCase> {};

// A constant block has d = e = 0 at every index: the forward pass leaves the
// sums 2 in the first half and exactly 0 in the odd quarters.
TEST_P(SplitRadixPass, ForwardOfOnes)
{
    const PassCase& c = GetParam();
    Block block(c.n, TAsmComplex{1, 1});
    c.pass(block.data(), c.table, c.n / 8);
    for (int j = 0; j < c.n; ++j) {
        const TAsmComplex want = j < c.n / 2 ? TAsmComplex{2, 2} : TAsmComplex{0, 0};
        ASSERT_TRUE(SameBits(block[j], want)) << "element " << j;
    }
}

// At index 0 nothing is multiplied: an impulse at 0 reaches elements 0, N/2
// and 3N/4 unchanged, and nothing else.
TEST_P(SplitRadixPass, ForwardOfAnImpulse)
{
    const PassCase& c = GetParam();
    Block block(c.n, TAsmComplex{0, 0});
    block[0] = {1, 0};
    c.pass(block.data(), c.table, c.n / 8);
    for (int j = 0; j < c.n; ++j) {
        const bool hit = j == 0 || j == c.n / 2 || j == 3 * c.n / 4;
        ASSERT_TRUE(SameBits(block[j], hit ? TAsmComplex{1, 0} : TAsmComplex{0, 0}))
            << "element " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ForwardPasses, SplitRadixPass,
    ::testing::Values(PassCase{"Quarter32", SplitRadixFwd, 32, TwiddleTable<32>},
                      PassCase{"Quarter512", SplitRadixFwd, 512, TwiddleTable<512>},
                      PassCase{"Half1024", SplitRadixFwdHalf, 1024, TwiddleTable<1024>},
                      PassCase{"Half16384", SplitRadixFwdHalf, 16384, TwiddleTable<16384>}),
    [](const auto& info) { return std::string(info.param.name); });

// The half-table passes stand for quarter-table passes over a full quarter
// table: bit for bit the same, except at index N/8 where they multiply by
// SqrtHalf once instead of by (SqrtHalf, SqrtHalf) through the general form.
TEST(SplitRadixPasses, HalfTableAgreesWithAFullQuarterTable)
{
    constexpr int n = 1024, quarter = n / 4, eighth = n / 8;
    const TAsmComplex* half = TwiddleTable<n>;
    std::vector<TAsmComplex> full;
    for (int k = 1; k < eighth; ++k)
        full.push_back(half[k - 1]);
    full.push_back({split_step::SqrtHalf, split_step::SqrtHalf});
    for (int k = eighth + 1; k < quarter; ++k)
        full.push_back({half[quarter - k - 1].Im, half[quarter - k - 1].Re});
    for (bool inverse : {false, true}) {
        Block viaHalf = RandomBlock(n, 9), viaFull = viaHalf;
        (inverse ? SplitRadixInvHalf : SplitRadixFwdHalf)(viaHalf.data(), half, eighth);
        (inverse ? SplitRadixInv : SplitRadixFwd)(viaFull.data(), full.data(), eighth);
        for (int j = 0; j < n; ++j) {
            if (j % quarter != eighth) {
                ASSERT_TRUE(SameBits(viaHalf[j], viaFull[j])) << "element " << j;
            }
        }
    }
}

} // namespace
