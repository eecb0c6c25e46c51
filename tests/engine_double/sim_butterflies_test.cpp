#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <ostream>
#include <string>

#include "dft_reference.h"
#include "sim_butterflies.h"
#include "sim_passes.h"

namespace {

using dft_reference::DirectDft;
using dft_reference::MaxError;

bool IsDedicated(int32_t r)
{
    return r == 2 || r == 3 || r == 4 || r == 5 || r == 8 || r == 10;
}

// The dedicated butterfly for radix r, from `in` to `out`.
template <typename In, typename Out>
void RunDedicated(int32_t r, In in, Out out)
{
    switch (r) {
    case 2: SimButterfly2(in, out); return;
    case 3: SimButterfly3(in, out); return;
    case 4: SimButterfly4(in, out); return;
    case 5: SimButterfly5(in, out); return;
    case 8: SimButterfly8(in, out); return;
    case 10: SimButterfly10(in, out); return;
    }
    FAIL() << r << " has no dedicated butterfly";
}

// Runs the butterfly for radix r in place on z, with the root table the pass
// builds for the odd radices.
void RunButterfly(int32_t r, TSimComplex* z)
{
    if (IsDedicated(r)) {
        RunDedicated(r, z, z);
        return;
    }
    std::vector<TSimComplex> T(r);
    SimRadixTrigTable(r, T.data());
    SimButterflyOdd(r, z, T.data());
}

// A group buffer of r values with sentinels around it, so that a butterfly
// that strays outside its r entries is caught.
struct GuardedGroup {
    static constexpr int cGuard = 4;
    static constexpr TSimComplex cSentinel = {12345.5, -54321.25};
    std::vector<TSimComplex> storage;

    explicit GuardedGroup(const std::vector<TSimComplex>& values)
        : storage(values.size() + 2 * cGuard, cSentinel)
    {
        std::copy(values.begin(), values.end(), storage.begin() + cGuard);
    }
    TSimComplex* z() { return storage.data() + cGuard; }
    bool GuardsIntact() const
    {
        for (int i = 0; i < cGuard; ++i) {
            const TSimComplex& before = storage[i];
            const TSimComplex& after = storage[storage.size() - 1 - i];
            if (before.Re != cSentinel.Re || before.Im != cSentinel.Im ||
                after.Re != cSentinel.Re || after.Im != cSentinel.Im)
                return false;
        }
        return true;
    }
};

std::vector<TSimComplex> Impulse(int32_t r, int32_t position)
{
    std::vector<TSimComplex> z(r, TSimComplex{0, 0});
    z[position] = {1, 0};
    return z;
}

struct RadixCase {
    int32_t r;
    double tolerance; // against a direct DFT of values in [-1, 1]
};

std::ostream& operator<<(std::ostream& os, const RadixCase& c) { return os << "radix " << c.r; }

class SimButterflyTest : public testing::TestWithParam<RadixCase> {};

TEST_P(SimButterflyTest, ImpulseAtZeroGivesOnes)
{
    const int32_t r = GetParam().r;
    GuardedGroup group(Impulse(r, 0));
    RunButterfly(r, group.z());
    for (int32_t k = 0; k < r; ++k) {
        EXPECT_EQ(1, group.z()[k].Re) << k;
        EXPECT_EQ(0, group.z()[k].Im) << k;
    }
    EXPECT_TRUE(group.GuardsIntact());
}

TEST_P(SimButterflyTest, MatchesDirectDft)
{
    const int32_t r = GetParam().r;
    const TSimComplexArray values = dft_reference::RandomData(r, 7000 + r);
    GuardedGroup group(values);
    RunButterfly(r, group.z());
    EXPECT_LT(MaxError(group.z(), DirectDft(values.data(), r, -1)), GetParam().tolerance);
    EXPECT_TRUE(group.GuardsIntact());
}

// The passes run the dedicated butterflies in place on strided data, and from
// a buffer of twiddled values into strided data: both must give the bits of
// the contiguous in-place form and leave the gaps between the values alone.
TEST_P(SimButterflyTest, StridedAndOutOfPlaceFormsAgree)
{
    const int32_t r = GetParam().r;
    if (!IsDedicated(r))
        return;
    const TSimComplexArray values = dft_reference::RandomData(r, 9000 + r);
    TSimComplexArray expected = values;
    RunButterfly(r, expected.data());

    const std::ptrdiff_t stride = 3;
    const TSimComplex gap = {-7, 7};
    for (const bool fromBuffer : {false, true}) {
        TSimComplexArray data(r * stride, gap);
        const TSimGroup group{data.data(), stride};
        for (int32_t k = 0; k < r; ++k)
            group[k] = values[k];
        TSimComplexArray buffer = values;
        if (fromBuffer)
            RunDedicated(r, buffer.data(), group);
        else
            RunDedicated(r, group, group);
        for (int32_t i = 0; i < r * stride; ++i) {
            const TSimComplex& want = i % stride == 0 ? expected[i / stride] : gap;
            EXPECT_EQ(want.Re, data[i].Re) << i << (fromBuffer ? " from buffer" : " in place");
            EXPECT_EQ(want.Im, data[i].Im) << i << (fromBuffer ? " from buffer" : " in place");
        }
    }
}

// The 14-digit constants limit the 5-point butterfly to about 3e-14; the
// error of the odd radices' root tables grows with r.
INSTANTIATE_TEST_SUITE_P(Radices, SimButterflyTest,
                         testing::Values(RadixCase{2, 1e-15}, RadixCase{3, 1e-14}, RadixCase{4, 1e-15},
                                         RadixCase{5, 2e-13}, RadixCase{8, 1e-14},
                                         RadixCase{10, 2e-13}, RadixCase{1, 1e-15},
                                         RadixCase{7, 1e-14}, RadixCase{11, 1e-14},
                                         RadixCase{97, 1e-13}),
                         [](const testing::TestParamInfo<RadixCase>& info) {
                             return "radix" + std::to_string(info.param.r);
                         });

struct ImpulseCase {
    int32_t r;
    std::vector<TSimComplex> roots; // exp(-2*pi*i*k/r) as the constants give it
};

std::ostream& operator<<(std::ostream& os, const ImpulseCase& c) { return os << "radix " << c.r; }

class SimButterflyRootsTest : public testing::TestWithParam<ImpulseCase> {};

TEST_P(SimButterflyRootsTest, ImpulseAtOneGivesTheRoots)
{
    const ImpulseCase& c = GetParam();
    std::vector<TSimComplex> z = Impulse(c.r, 1);
    RunButterfly(c.r, z.data());
    for (int32_t k = 0; k < c.r; ++k) {
        EXPECT_NEAR(c.roots[k].Re, z[k].Re, 1e-15) << k;
        EXPECT_NEAR(c.roots[k].Im, z[k].Im, 1e-15) << k;
    }
}

constexpr double c8 = 0.70710678118655;
constexpr double c3 = 0.86602540378444;

INSTANTIATE_TEST_SUITE_P(
    Radices, SimButterflyRootsTest,
    testing::Values(
        ImpulseCase{2, {{1, 0}, {-1, 0}}},
        ImpulseCase{3, {{1, 0}, {-0.5, -c3}, {-0.5, c3}}},
        ImpulseCase{4, {{1, 0}, {0, -1}, {-1, 0}, {0, 1}}},
        ImpulseCase{5, {{1, 0},
                        {0.30901699437495, -0.95105651629515},
                        {-0.80901699437495, -0.58778525229247},
                        {-0.80901699437495, 0.58778525229247},
                        {0.30901699437495, 0.95105651629515}}},
        ImpulseCase{8, {{1, 0}, {c8, -c8}, {0, -1}, {-c8, -c8}, {-1, 0}, {-c8, c8}, {0, 1}, {c8, c8}}}),
    [](const testing::TestParamInfo<ImpulseCase>& info) { return "radix" + std::to_string(info.param.r); });

TEST(SimButterfly10, ImpulseAtOneGivesTheTenthRoots)
{
    std::vector<TSimComplex> z = Impulse(10, 1);
    SimButterfly10(z.data(), z.data());
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(std::cos(M_PI * k / 5), z[k].Re, 1e-13) << k;
        EXPECT_NEAR(-std::sin(M_PI * k / 5), z[k].Im, 1e-13) << k;
    }
    EXPECT_EQ(-1, z[5].Re);
    EXPECT_EQ(0, z[5].Im);
}

TEST(SimButterflyOdd, ImpulseAtOneGivesTheRootTableExactly)
{
    const int32_t r = 7;
    std::vector<TSimComplex> T(r);
    SimRadixTrigTable(r, T.data());
    std::vector<TSimComplex> z = Impulse(r, 1);
    SimButterflyOdd(r, z.data(), T.data());
    EXPECT_EQ(1, z[0].Re);
    EXPECT_EQ(0, z[0].Im);
    for (int32_t j = 1; j <= r / 2; ++j) {
        EXPECT_EQ(T[j].Re, z[j].Re) << j;
        EXPECT_EQ(T[j].Im, z[j].Im) << j;
        EXPECT_EQ(T[j].Re, z[r - j].Re) << j;
        EXPECT_EQ(-T[j].Im, z[r - j].Im) << j;
    }
}

// The 3-point butterfly builds its outputs on the already updated z0:
// s1 = (z0 + t1) + C31*t1. With z0 = 1 and t1 = 2^-53, z0 + t1 rounds to 1
// and s1 = 1 - 1.5 * 2^-53 rounds (a tie) to 1 - 2^-52, where z0 - t1/2
// would give 1.
TEST(SimButterfly3, BuildsOnTheUpdatedFirstValue)
{
    TSimComplex z[3] = {{1, 0}, {std::ldexp(1.0, -53), 0}, {0, 0}};
    SimButterfly3(z, z);
    EXPECT_EQ(1, z[0].Re);
    EXPECT_EQ(1 - std::ldexp(1.0, -52), z[1].Re);
    EXPECT_EQ(1 - std::ldexp(1.0, -52), z[2].Re);
}

TEST(SimRadixTrigTable, PowersOfTheFirstRoot)
{
    const int32_t r = 11;
    std::vector<TSimComplex> T(r);
    SimRadixTrigTable(r, T.data());
    EXPECT_EQ(1, T[0].Re);
    EXPECT_EQ(0, T[0].Im);
    const double omega = double(2 * 3.14159265358979323846264338327950288L / r);
    EXPECT_EQ(double(cosl(omega)), T[1].Re);
    EXPECT_EQ(-double(sinl(omega)), T[1].Im);
    for (int32_t k = 2; k < r; ++k) {
        const TSimComplex expected = SimMul(T[1], T[k - 1]);
        EXPECT_EQ(expected.Re, T[k].Re) << k;
        EXPECT_EQ(expected.Im, T[k].Im) << k;
    }
}

} // namespace
