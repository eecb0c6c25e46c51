// The vector path against the x87 path: the same bits for every block, and
// the fallback where the vector evaluation cannot decide the rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "asm_passes.h"
#include "asm_passes_vector.h"
#include "asm_path.h"
#include "asm_tables.h"
#include "engine_test_support.h"

namespace {

// Runs a test body's transforms on one path and restores the thread's
// choice afterwards.
class OnPath {
public:
    explicit OnPath(AsmPath path) : previous_(CurrentAsmPath()) { UseAsmPath(path); }
    ~OnPath() { UseAsmPath(previous_); }

private:
    AsmPath previous_;
};

// The vector paths this processor has.
std::vector<AsmPath> VectorPaths()
{
    std::vector<AsmPath> paths;
    for (AsmPath path : {AsmPath::Avx2, AsmPath::Avx512})
        if (AsmPathAvailable(path))
            paths.push_back(path);
    return paths;
}

std::string PathName(AsmPath path) { return path == AsmPath::Avx2 ? "AVX2" : "AVX-512"; }

struct PathResults {
    Block x87;
    Block vector;
    VectorPathCounts counts;
};

PathResults TransformOnBothPaths(const Block& input, bool inverse, bool reorder, AsmPath vectorPath,
                                 bool scale = true)
{
    const int n = static_cast<int>(input.size());
    PathResults results{input, input, {}};
    {
        OnPath path(AsmPath::X87);
        AsmFFT(results.x87.data(), n, inverse, scale, reorder, nullptr);
    }
    {
        OnPath path(vectorPath);
        ResetVectorPathCounts();
        AsmFFT(results.vector.data(), n, inverse, scale, reorder, nullptr);
        results.counts = VectorPathCountsOfThisThread();
    }
    return results;
}

void ExpectSameBits(const Block& got, const Block& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(SameBits(got[i], want[i]))
            << what << ", position " << i << ": " << got[i].Re << " " << got[i].Im << " against "
            << want[i].Re << " " << want[i].Im;
}

// Blocks of different characters, fixed per seed.
enum class Kind {
    Uniform,
    WideRange,
    SmallIntegers,
    SignedZeros,
    RealOnly,
    Subnormal,
    Ties,
    NonFinite
};

Block MakeBlock(Kind kind, int n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-60, 60), integer(-3, 3);
    Block block(n);
    for (TAsmComplex& value : block) {
        for (float* part : {&value.Re, &value.Im}) {
            switch (kind) {
            case Kind::Uniform: *part = uniform(generator); break;
            case Kind::WideRange: *part = std::ldexp(uniform(generator), exponent(generator)); break;
            case Kind::SmallIntegers: *part = static_cast<float>(integer(generator)); break;
            case Kind::SignedZeros: *part = integer(generator) % 2 ? 0.0f : -0.0f; break;
            case Kind::RealOnly: *part = part == &value.Re ? uniform(generator) : 0.0f; break;
            case Kind::Subnormal: *part = std::ldexp(uniform(generator), -135); break;
            // Sums of these fall on float midpoints exactly, and just beside.
            case Kind::Ties: *part = 1 + integer(generator) * 0x1p-24f; break;
            case Kind::NonFinite:
                *part = integer(generator) == 3 ? std::numeric_limits<float>::infinity()
                        : integer(generator) == -3 ? std::numeric_limits<float>::quiet_NaN()
                                                   : uniform(generator);
                break;
            }
        }
    }
    return block;
}

const char* const KindNames[] = {"uniform",   "wide range", "small integers", "signed zeros",
                                 "real only", "subnormal",  "ties",           "non-finite"};

TEST(VectorPath, TheWidestIsTheStartUpChoice)
{
    const std::vector<AsmPath> paths = VectorPaths();
    std::thread([&] {
        EXPECT_EQ(CurrentAsmPath(), paths.empty() ? AsmPath::X87 : paths.back());
    }).join();
}

class VectorPathOfSize : public ::testing::TestWithParam<int> {
protected:
    const int n = GetParam();
};

TEST_P(VectorPathOfSize, SameBitsAsTheX87Path)
{
    for (AsmPath vectorPath : VectorPaths()) {
        for (Kind kind : {Kind::Uniform, Kind::WideRange, Kind::SmallIntegers, Kind::SignedZeros,
                          Kind::RealOnly, Kind::Subnormal, Kind::Ties, Kind::NonFinite}) {
            for (unsigned seed : {1u, 2u, 3u}) {
                const Block input = MakeBlock(kind, n, seed + 100 * n);
                for (bool inverse : {false, true}) {
                    // (reorder, scale): natural order or not, and an unscaled
                    // inverse (the forward transform never scales).
                    for (auto [reorder, scale] : {std::pair{false, true}, {true, true}, {false, false}}) {
                        if (!scale && !inverse)
                            continue;
                        const PathResults results =
                            TransformOnBothPaths(input, inverse, reorder, vectorPath, scale);
                        ExpectSameBits(results.vector, results.x87,
                                       PathName(vectorPath) + ", " +
                                           KindNames[static_cast<int>(kind)] + ", seed " +
                                           std::to_string(seed) +
                                           (inverse ? ", inverse" : ", forward") +
                                           (reorder ? ", reordered" : "") +
                                           (scale ? "" : ", unscaled"));
                        if (n >= 32 && kind == Kind::Uniform) {
                            EXPECT_GT(results.counts.certified, 0u);
                        }
                    }
                }
            }
        }
    }
}

TEST_P(VectorPathOfSize, ZerosKeepTheirSigns)
{
    for (AsmPath vectorPath : VectorPaths()) {
        for (TAsmComplex zero :
             {TAsmComplex{0, 0}, TAsmComplex{-0.0f, 0}, TAsmComplex{-0.0f, -0.0f}}) {
            for (bool inverse : {false, true}) {
                const PathResults results =
                    TransformOnBothPaths(Block(n, zero), inverse, true, vectorPath);
                ExpectSameBits(results.vector, results.x87, PathName(vectorPath) + ", zero block");
            }
        }
    }
}

// Values near the top of the float range overflow within the forward
// transform; the passes leave the same infinities and NaNs on both paths, so
// the run sees a non-finite value and reports the overflow. The inverse,
// scaled first, stays finite.
TEST_P(VectorPathOfSize, OverflowLeavesTheSameNonFiniteValues)
{
    Block input = MakeBlock(Kind::Uniform, n, 7);
    for (TAsmComplex& value : input)
        value = {std::fabs(value.Re) * 3e38f, value.Im * 3e38f};
    input[n / 2] = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (AsmPath vectorPath : VectorPaths()) {
        for (bool inverse : {false, true}) {
            const PathResults results = TransformOnBothPaths(input, inverse, true, vectorPath);
            ExpectSameBits(results.vector, results.x87,
                           PathName(vectorPath) + (inverse ? ", inverse" : ", forward"));
            bool nonFinite = false;
            for (const TAsmComplex& value : results.vector)
                nonFinite |= !std::isfinite(value.Re) || !std::isfinite(value.Im);
            EXPECT_EQ(nonFinite, !inverse) << (inverse ? "inverse" : "forward");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, VectorPathOfSize, ::testing::ValuesIn(EngineSizes()),
                         [](const auto& info) { return "N" + std::to_string(info.param); });

// A float midpoint near value: halfway between the float below value and the
// next one up.
long double MidpointNear(long double value)
{
    const float below = static_cast<float>(value);
    const float above = std::nextafter(below, std::numeric_limits<float>::infinity());
    return (static_cast<long double>(below) + above) / 2;
}

// Places, at index k of the top forward pass, inputs whose twiddled result
// c z1.re lies within about 2^-70 of a float midpoint (plus offset units of
// 2^-64 relative): z1.re = (a0 - a2) - (a1.im - a3.im) carries three floats of
// falling magnitude that spell midpoint / c to 72 bits.
void PlaceNearMidpoint(Block& block, int k, float c, std::mt19937& generator, int offset)
{
    const std::ptrdiff_t q = block.size() / 4;
    std::uniform_real_distribution<float> uniform(1.0f, 2.0f);
    const long double midpoint = MidpointNear(c * static_cast<long double>(uniform(generator)));
    const long double target = midpoint * (1 + std::ldexp(1.0L, -64) * offset) / c;
    const float a0 = static_cast<float>(target);
    const long double rest = a0 - target;
    const float a2 = static_cast<float>(rest);
    const float a3 = static_cast<float>(a2 - rest);
    block[k] = {a0, 0};
    block[k + q] = {0, 0};
    block[k + 2 * q] = {a2, 0};
    block[k + 3 * q] = {0, a3};
}

// Every index of the top pass that the vector path takes gets a result on or
// next to a midpoint: each must fall back, and the transform still agrees.
TEST(VectorPathAdversarial, ForwardResultsAtMidpointsFallBack)
{
    for (AsmPath vectorPath : VectorPaths()) {
        std::mt19937 generator(2024);
        for (int n : {32, 64, 512, 1024, 16384}) {
            const TAsmComplex* table = n == 32     ? TwiddleTable<32>
                                       : n == 64   ? TwiddleTable<64>
                                       : n == 512  ? TwiddleTable<512>
                                       : n == 1024 ? TwiddleTable<1024>
                                                   : TwiddleTable<16384>;
            Block input = MakeBlock(Kind::Uniform, n, 5);
            const int quarter = n / 4, tableEnd = n <= 512 ? quarter : n / 8;
            int placed = 0;
            for (int k = 4; k < tableEnd; ++k, ++placed)
                PlaceNearMidpoint(input, k, table[k - 1].Re, generator, placed % 7 - 3);
            for (bool reorder : {false, true}) {
                const PathResults results =
                    TransformOnBothPaths(input, false, reorder, vectorPath);
                ExpectSameBits(results.vector, results.x87,
                               PathName(vectorPath) + ", N " + std::to_string(n));
                EXPECT_GE(results.counts.fallbacks, 8u * placed)
                    << PathName(vectorPath) << ", N " << n;
            }
        }
    }
}

// Sums of two floats that are float midpoints exactly (ties, which need no
// fallback), and inverse results b0 + c b2 within 2^-49 of a midpoint, which
// the AVX2 path must leave to the x87 step (the AVX-512 path evaluates them
// exactly and may store them): pass by pass on both paths.
TEST(VectorPathAdversarial, TiesAndInverseMidpoints)
{
    constexpr int n = 1024, q = n / 4, count = n / 8;
    const TAsmComplex* table = TwiddleTable<n>;
    std::mt19937 generator(99);
    std::uniform_real_distribution<float> uniform(1.0f, 2.0f);

    Block ties = MakeBlock(Kind::Uniform, n, 3);
    for (int k = 4; k < q; ++k) {
        const float a = uniform(generator);
        ties[k].Re = a;
        ties[k + 2 * q].Re = (std::nextafter(a, 3.0f) - a) / 2;
    }
    Block inverse = MakeBlock(Kind::Uniform, n, 4);
    for (int k = 4; k < count; ++k) {
        const float b2 = uniform(generator);
        const long double product = static_cast<long double>(table[k - 1].Re) * b2;
        inverse[k] = {static_cast<float>(MidpointNear(product) - product), 0};
        inverse[k + 2 * q] = {b2, 0};
        inverse[k + 3 * q] = {0, 0};
    }
    struct PassCase {
        AsmPath path;
        SplitRadixPass x87;
        SplitRadixPass vector;
        const Block& input;
        uint64_t fallbacks;
    };
    for (const PassCase& pass :
         {PassCase{AsmPath::Avx2, SplitRadixFwdHalf, SplitRadixFwdHalfVector, ties, 0},
          PassCase{AsmPath::Avx2, SplitRadixInvHalf, SplitRadixInvHalfVector, inverse, 8u * (count - 4)},
          PassCase{AsmPath::Avx512, SplitRadixFwdHalf, SplitRadixFwdHalfWide, ties, 0},
          PassCase{AsmPath::Avx512, SplitRadixInvHalf, SplitRadixInvHalfWide, inverse, 0}}) {
        if (!AsmPathAvailable(pass.path))
            continue;
        Block viaX87 = pass.input, viaVector = pass.input;
        pass.x87(viaX87.data(), table, count);
        ResetVectorPathCounts();
        pass.vector(viaVector.data(), table, count);
        ExpectSameBits(viaVector, viaX87, PathName(pass.path));
        EXPECT_GE(VectorPathCountsOfThisThread().fallbacks, pass.fallbacks);
    }
}

// The unit-twiddle index (k = 0 of a pass or of the 16-point kernels) sums
// floats. z1.re = (a0 - a2) - (a1.im - a3.im) = 1 + 3 * 2^-24 - 2^-60 lies
// just below a tie, which double rounds onto the tie and then up, extended
// precision and the x87 path down: the lane must fall back. Without the
// 2^-60 the sum is an exact tie, the same in both, and needs no fallback.
// (The AVX2 path transforms 16 points with the x87 kernel, which is faster
// there than a batch of four lanes with one taken.)
TEST(VectorPathAdversarial, UnitTwiddleNextToATie)
{
    for (AsmPath vectorPath : VectorPaths()) {
        for (int n : {16, 32, 1024}) {
            for (float nudge : {0x1p-60f, 0.0f}) {
                Block input = MakeBlock(Kind::Uniform, n, 8);
                const int q = n / 4;
                input[0] = {1 + 0x1p-23f, 0};
                input[q] = {0, nudge};
                input[2 * q] = {-0x1p-24f, 0};
                input[3 * q] = {0, 0};
                const PathResults results = TransformOnBothPaths(input, false, false, vectorPath);
                ExpectSameBits(results.vector, results.x87,
                               PathName(vectorPath) + ", N " + std::to_string(n));
                if (nudge != 0 && !(vectorPath == AsmPath::Avx2 && n == 16)) {
                    EXPECT_GT(results.counts.fallbacks, 0u) << PathName(vectorPath) << ", N " << n;
                }
            }
        }
    }
}

// The inverse transform of a real signal's spectrum has real results, whose
// imaginary parts are rounding noise: every lane of the passes that form
// them falls back, and the passes then run steps on the x87 unit at once;
// on AVX2 the larger ones at offset 0 run there whole (their first step
// plain, or at the square root of one half from 1024 points on). The
// results are still the x87 path's.
TEST(VectorPath, InverseOfARealSignalsSpectrum)
{
    for (AsmPath vectorPath : VectorPaths()) {
        for (int n : {64, 128, 1024, 2048, 16384}) {
            Block spectrum = MakeBlock(Kind::RealOnly, n, 7);
            {
                OnPath path(AsmPath::X87);
                AsmFFT(spectrum.data(), n, false, true, false, nullptr);
            }
            const PathResults results = TransformOnBothPaths(spectrum, true, false, vectorPath);
            ExpectSameBits(results.vector, results.x87, PathName(vectorPath) + ", N " + std::to_string(n));
            const VectorPathCounts& counts = results.counts;
            EXPECT_GT(counts.fallbacks, (counts.certified + counts.fallbacks) / 20)
                << PathName(vectorPath) << ", N " << n;
        }
    }
}

// On AVX-512 a transform of 16 points scales and reorders in registers
// around its kernel, also where the kernel falls back (blocks of wide range
// often do): the block and the caller's scratch area end as on the x87 path.
TEST(VectorPath, SixteenPointsWithFallbacksScaleAndReorder)
{
    if (!AsmPathAvailable(AsmPath::Avx512))
        GTEST_SKIP() << "no AVX-512";
    constexpr int n = 16;
    for (bool inverse : {false, true}) {
        uint64_t fallbacks = 0;
        for (unsigned seed = 1; seed <= 40; ++seed) {
            const Block input = MakeBlock(Kind::WideRange, n, seed);
            Block x87 = input, wide = input, x87Buffer(n), wideBuffer(n);
            {
                OnPath path(AsmPath::X87);
                AsmFFT(x87.data(), n, inverse, true, true, x87Buffer.data());
            }
            OnPath path(AsmPath::Avx512);
            ResetVectorPathCounts();
            AsmFFT(wide.data(), n, inverse, true, true, wideBuffer.data());
            fallbacks += VectorPathCountsOfThisThread().fallbacks;
            const std::string what = std::string(inverse ? "inverse" : "forward") + ", seed " +
                                     std::to_string(seed);
            ExpectSameBits(wide, x87, what);
            ExpectSameBits(wideBuffer, x87Buffer, what + ", scratch area");
        }
        EXPECT_GT(fallbacks, 0u) << (inverse ? "inverse" : "forward");
    }
}

// The x87 path counts nothing.
TEST(VectorPath, X87PathCountsNothing)
{
    OnPath path(AsmPath::X87);
    ResetVectorPathCounts();
    Block block = MakeBlock(Kind::Uniform, 1024, 1);
    AsmFFT(block.data(), 1024, false, true, true, nullptr);
    EXPECT_EQ(VectorPathCountsOfThisThread().certified, 0u);
    EXPECT_EQ(VectorPathCountsOfThisThread().fallbacks, 0u);
}

} // namespace
