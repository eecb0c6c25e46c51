// The whole transform on AVX-512 for N = 32 to 16384. The split-radix
// recursion is a tree of passes whose leaves are 8- and 16-point kernels; a
// pass only needs its ancestors done first (forward) or its descendants
// (inverse). So the forward transform runs every pass of the tree in
// pre-order, then the leaves, eight of the same size at once, one per lane
// (the few left over one by one);
// the inverse runs the leaves first and the passes in reverse. Each lane
// evaluates a whole kernel the way the x87 kernel does, every value the x87
// kernel rounds to float rounded here too (certified, see
// asm_avx512_intervals.h) before it is used again. A lane that cannot
// certify every one of them stores nothing and runs the x87 kernel on its
// untouched inputs.
#include "asm_passes_vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "asm_avx512_intervals.h"
#include "asm_kernels.h"
#include "asm_path.h"
#include "asm_split_steps.h"

using namespace wide;

namespace {

// A float in each of eight lanes, as float and (exactly) as double.
struct Real {
    __m256 f;
    __m512d d;
};

WIDE_TARGET inline Real FromFloat(__m256 f) { return {f, _mm512_cvtps_pd(f)}; }

// A complex value per lane, rounded to float, and one not rounded yet.
struct Cx {
    Real re;
    Real im;
};

struct CxInterval {
    Interval re;
    Interval im;
};

using wide::Exact;

WIDE_TARGET inline CxInterval Exact(const Cx& x) { return {Exact(x.re.d), Exact(x.im.d)}; }

WIDE_TARGET inline CxInterval operator+(const CxInterval& a, const CxInterval& b)
{
    return {a.re + b.re, a.im + b.im};
}

WIDE_TARGET inline CxInterval operator-(const CxInterval& a, const CxInterval& b)
{
    return {a.re - b.re, a.im - b.im};
}

// Sums and differences of two floats that the x87 code rounds to float at
// once: a float operation gives the same float (a sum of two floats rounds
// to the same float from extended precision as directly).
WIDE_TARGET inline Cx FloatSum(const Cx& a, const Cx& b)
{
    return {FromFloat(_mm256_add_ps(a.re.f, b.re.f)), FromFloat(_mm256_add_ps(a.im.f, b.im.f))};
}

WIDE_TARGET inline Cx FloatDifference(const Cx& a, const Cx& b)
{
    return {FromFloat(_mm256_sub_ps(a.re.f, b.re.f)), FromFloat(_mm256_sub_ps(a.im.f, b.im.f))};
}

// A value rounded to float where the x87 kernel rounds it before using it
// again, and a value the kernel stores for good.
WIDE_TARGET inline Cx Round(const CxInterval& x, Certifier& certifier)
{
    return {FromFloat(certifier.Round(x.re)), FromFloat(certifier.Round(x.im))};
}

WIDE_TARGET inline Cx RoundStored(const CxInterval& x, Certifier& certifier)
{
    return {FromFloat(certifier.RoundStored(x.re)), FromFloat(certifier.RoundStored(x.im))};
}

// Where a step's results are the kernel's own (Stored) or used again.
template <bool Stored>
WIDE_TARGET inline Cx RoundFor(const CxInterval& x, Certifier& certifier)
{
    return Stored ? RoundStored(x, certifier) : Round(x, certifier);
}

// The twiddle forms of asm_split_steps.h on intervals: Rotate multiplies by
// w, RotateBack by its conjugate, in the x87 code's grouping.
struct GeneralForm {
    float c;
    float s;
    WIDE_TARGET CxInterval Rotate(const CxInterval& z) const
    {
        const __m512d cc = _mm512_set1_pd(c), ss = _mm512_set1_pd(s);
        return {cc * z.re - ss * z.im, ss * z.re + cc * z.im};
    }
    WIDE_TARGET CxInterval RotateBack(const CxInterval& z) const
    {
        const __m512d cc = _mm512_set1_pd(c), ss = _mm512_set1_pd(s);
        return {cc * z.re + ss * z.im, cc * z.im - ss * z.re};
    }
};

struct SqrtHalfForm {
    WIDE_TARGET CxInterval Rotate(const CxInterval& z) const
    {
        const __m512d r = _mm512_set1_pd(split_step::SqrtHalf);
        return {r * (z.re - z.im), r * (z.re + z.im)};
    }
    WIDE_TARGET CxInterval RotateBack(const CxInterval& z) const
    {
        const __m512d r = _mm512_set1_pd(split_step::SqrtHalf);
        return {r * (z.re + z.im), r * (z.im - z.re)};
    }
};

struct UnitForm {
    WIDE_TARGET CxInterval Rotate(const CxInterval& z) const { return z; }
    WIDE_TARGET CxInterval RotateBack(const CxInterval& z) const { return z; }
};

// z1 = d + i e... as ForwardSplitSums: d = a0 - a2, e = a1 - a3,
// z1 = (d.re - e.im, d.im + e.re), z3 = (d.re + e.im, d.im - e.re).
struct OddPair {
    CxInterval z1;
    CxInterval z3;
};

WIDE_TARGET inline OddPair SplitOdd(const Cx& a0, const Cx& a1, const Cx& a2, const Cx& a3)
{
    const CxInterval d = Exact(a0) - Exact(a2), e = Exact(a1) - Exact(a3);
    return {{d.re - e.im, d.im + e.re}, {d.re + e.im, d.im - e.re}};
}

// ForwardSplitStep at one index of the 16-point kernel (q = 4).
template <class Form>
WIDE_TARGET inline void ForwardSplit(const Cx* x, Cx* y, int k, Form w, Certifier& certifier)
{
    y[k] = FloatSum(x[k], x[k + 8]);
    y[k + 4] = FloatSum(x[k + 4], x[k + 12]);
    const OddPair odd = SplitOdd(x[k], x[k + 4], x[k + 8], x[k + 12]);
    y[k + 8] = Round(w.Rotate(odd.z1), certifier);
    y[k + 12] = Round(w.RotateBack(odd.z3), certifier);
}

// InverseCombine: p = t2 + t3, h = -i (t2 - t3); x[0] = b0 + p,
// x[2q] = b0 - p, x[q] = b1 + h, x[3q] = b1 - h.
template <bool Stored>
WIDE_TARGET inline void InverseCombine(const Cx& b0, const Cx& b1, const CxInterval& t2,
                                       const CxInterval& t3, Cx& at0, Cx& atQ, Cx& at2Q, Cx& at3Q,
                                       Certifier& certifier)
{
    const CxInterval p = t2 + t3;
    const CxInterval h{t2.im - t3.im, t3.re - t2.re};
    at0 = RoundFor<Stored>(Exact(b0) + p, certifier);
    at2Q = RoundFor<Stored>(Exact(b0) - p, certifier);
    atQ = RoundFor<Stored>(Exact(b1) + h, certifier);
    at3Q = RoundFor<Stored>(Exact(b1) - h, certifier);
}

// FFT4: u = p0 + p2, v = p1 + p3, a = p0 - p2, b = p1 - p3, all unrounded.
[[gnu::always_inline]] WIDE_TARGET inline void Forward4(const Cx* p, Cx* out, Certifier& certifier)
{
    const CxInterval u = Exact(p[0]) + Exact(p[2]), v = Exact(p[1]) + Exact(p[3]);
    const CxInterval a = Exact(p[0]) - Exact(p[2]), b = Exact(p[1]) - Exact(p[3]);
    out[0] = RoundStored(u + v, certifier);
    out[1] = RoundStored(u - v, certifier);
    out[2] = RoundStored({a.re - b.im, a.im + b.re}, certifier);
    out[3] = RoundStored({a.re + b.im, a.im - b.re}, certifier);
}

// FFT8: index 0 of the split over eight points stores its sums and z1, z3;
// index 1 stores its sums and keeps W1 = SqrtHalf-rotated z1 and W3
// unrounded for the butterflies with the rounded z1, z3 of index 0.
[[gnu::always_inline]] WIDE_TARGET inline void Forward8(const Cx* p, Cx* out, Certifier& certifier)
{
    Cx u[4];
    u[0] = FloatSum(p[0], p[4]);
    u[2] = FloatSum(p[2], p[6]);
    const OddPair first = SplitOdd(p[0], p[2], p[4], p[6]);
    const Cx z1 = Round(first.z1, certifier), z3 = Round(first.z3, certifier);
    u[1] = FloatSum(p[1], p[5]);
    u[3] = FloatSum(p[3], p[7]);
    const OddPair second = SplitOdd(p[1], p[3], p[5], p[7]);
    const CxInterval w1 = SqrtHalfForm{}.Rotate(second.z1);
    const CxInterval w3 = SqrtHalfForm{}.RotateBack(second.z3);
    out[4] = RoundStored(Exact(z1) + w1, certifier);
    out[5] = RoundStored(Exact(z1) - w1, certifier);
    out[6] = RoundStored(Exact(z3) + w3, certifier);
    out[7] = RoundStored(Exact(z3) - w3, certifier);
    Forward4(u, out, certifier);
}

WIDE_TARGET inline void Forward16(const Cx* x, Cx* out, Certifier& certifier)
{
    Cx y[16];
    ForwardSplit(x, y, 0, UnitForm{}, certifier);
    ForwardSplit(x, y, 1, GeneralForm{split_step::CosPi8, split_step::SinPi8}, certifier);
    ForwardSplit(x, y, 2, SqrtHalfForm{}, certifier);
    ForwardSplit(x, y, 3, GeneralForm{split_step::SinPi8, split_step::CosPi8}, certifier);
    Forward8(y, out, certifier);
    Forward4(y + 8, out + 8, certifier);
    Forward4(y + 12, out + 12, certifier);
}

// IFFT4 (here always inside a larger kernel, its results used again):
// u = p0 + p1, v = p2 + p3, d = p0 - p1, h = -i (p2 - p3).
[[gnu::always_inline]] WIDE_TARGET inline void Inverse4(const Cx* p, Cx* out, Certifier& certifier)
{
    const CxInterval u = Exact(p[0]) + Exact(p[1]), v = Exact(p[2]) + Exact(p[3]);
    const CxInterval d = Exact(p[0]) - Exact(p[1]);
    const CxInterval h{Exact(p[2].im.d) - Exact(p[3].im.d), Exact(p[3].re.d) - Exact(p[2].re.d)};
    out[0] = Round(u + v, certifier);
    out[2] = Round(u - v, certifier);
    out[1] = Round(d + h, certifier);
    out[3] = Round(d - h, certifier);
}

// IFFT8: the inverse four-point transform of the first half, then two
// combining steps over eight points, from a = p4 + p5 and g = p6 + p7
// (unrounded), and from b = p4 - p5 (unrounded) and d = p6 - p7 (rounded).
template <bool Stored>
[[gnu::always_inline]] WIDE_TARGET inline void Inverse8(const Cx* p, Cx* out, Certifier& certifier)
{
    Cx r[4];
    Inverse4(p, r, certifier);
    const CxInterval a = Exact(p[4]) + Exact(p[5]), g = Exact(p[6]) + Exact(p[7]);
    InverseCombine<Stored>(r[0], r[2], a, g, out[0], out[2], out[4], out[6], certifier);
    const CxInterval b = Exact(p[4]) - Exact(p[5]);
    const Cx d = FloatDifference(p[6], p[7]);
    InverseCombine<Stored>(r[1], r[3], SqrtHalfForm{}.RotateBack(b), SqrtHalfForm{}.Rotate(Exact(d)),
                   out[1], out[3], out[5], out[7], certifier);
}

// InverseSplitStep at one index of the 16-point kernel (q = 4).
template <class Form>
WIDE_TARGET inline void InverseSplit(const Cx* y, Cx* out, int k, Form w, Certifier& certifier)
{
    InverseCombine<true>(y[k], y[k + 4], w.RotateBack(Exact(y[k + 8])), w.Rotate(Exact(y[k + 12])),
                   out[k], out[k + 4], out[k + 8], out[k + 12], certifier);
}

WIDE_TARGET inline void Inverse16(const Cx* x, Cx* out, Certifier& certifier)
{
    Cx y[16];
    Inverse8<false>(x, y, certifier);
    Inverse4(x + 8, y + 8, certifier);
    Inverse4(x + 12, y + 12, certifier);
    InverseSplit(y, out, 0, UnitForm{}, certifier);
    InverseSplit(y, out, 1, GeneralForm{split_step::CosPi8, split_step::SinPi8}, certifier);
    InverseSplit(y, out, 2, SqrtHalfForm{}, certifier);
    InverseSplit(y, out, 3, GeneralForm{split_step::SinPi8, split_step::CosPi8}, certifier);
}

// Transposes eight rows of eight 64-bit elements (complex floats): row j,
// element i goes to row i, element j.
WIDE_TARGET inline void Transpose(__m512i (&rows)[8])
{
    __m512i pairs[8], quads[8];
    for (int j = 0; j < 8; j += 2) {
        pairs[j] = _mm512_unpacklo_epi64(rows[j], rows[j + 1]);
        pairs[j + 1] = _mm512_unpackhi_epi64(rows[j], rows[j + 1]);
    }
    for (int j = 0; j < 8; j += 4) {
        for (int odd = 0; odd < 2; ++odd) {
            quads[j + odd] = _mm512_shuffle_i64x2(pairs[j + odd], pairs[j + odd + 2], 0x88);
            quads[j + odd + 2] = _mm512_shuffle_i64x2(pairs[j + odd], pairs[j + odd + 2], 0xDD);
        }
    }
    // quads[0..3] hold rows 0-3 of columns {0, 4}, {1, 5}, {2, 6}, {3, 7};
    // quads[4..7] rows 4-7 of the same.
    for (int i = 0; i < 4; ++i) {
        rows[i] = _mm512_shuffle_i64x2(quads[i], quads[i + 4], 0x88);
        rows[i + 4] = _mm512_shuffle_i64x2(quads[i], quads[i + 4], 0xDD);
    }
}

// Positions 8 b to 8 b + 7 of the eight leaves at the offsets, one lane each.
WIDE_TARGET inline void LoadColumns(const TAsmComplex* block, const int32_t* offsets, int b, Cx* x)
{
    __m512i rows[8];
    for (int j = 0; j < 8; ++j)
        rows[j] = _mm512_loadu_si512(block + offsets[j] + 8 * b);
    Transpose(rows);
    for (int i = 0; i < 8; ++i) {
        const Parts parts = Deinterleave(_mm512_castsi512_ps(rows[i]));
        x[i] = {{parts.reFloat, parts.re}, {parts.imFloat, parts.im}};
    }
}

// The same positions back, for the leaves whose lane is set in lanes.
WIDE_TARGET inline void StoreColumns(TAsmComplex* block, const int32_t* offsets, int b, int lanes,
                                     const Cx* x)
{
    __m512i rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = _mm512_castps_si512(Interleave(x[i].re.f, x[i].im.f));
    Transpose(rows);
    for (int j = 0; j < 8; ++j)
        if (lanes & (1 << j))
            _mm512_storeu_si512(block + offsets[j] + 8 * b, rows[j]);
}

// A leaf kernel: its size, the vector kernel of eight lanes, the x87 kernel
// and the kernel for one leaf on its own (which counts its values itself).
// StoredValues counts the floats the x87 kernel stores, for the tally of a
// lane.
using LaneKernel = void (*)(const Cx*, Cx*, Certifier&);

template <int size, int storedValues, LaneKernel lanes, TKernel x87, TKernel single>
struct Leaf {
    static constexpr int Size = size, StoredValues = storedValues;
    static constexpr TKernel X87 = x87, Single = single;
    WIDE_TARGET static void Lanes(const Cx* x, Cx* out, Certifier& c) { lanes(x, out, c); }
};

using ForwardLeaf16 = Leaf<16, 76, Forward16, FFT16, FFT16Wide>;
using ForwardLeaf8 = Leaf<8, 28, Forward8, FFT8, FFT8>;
using InverseLeaf16 = Leaf<16, 74, Inverse16, IFFT16, IFFT16Wide>;
using InverseLeaf8 = Leaf<8, 26, Inverse8<true>, IFFT8, IFFT8>;

// A batch of eight lanes costs about as much as four leaves on their own
// (the 16-point kernel of one block, or the x87 8-point kernel).
constexpr int FewestLanes = 5;

// The tree of one size: passes of 64 points and more in pre-order as
// (offset, size), the offsets of the passes of 32 points, and the leaves'
// offsets padded to a multiple of eight with the last one.
struct Plan {
    std::vector<int32_t> passOffsets;
    std::vector<int32_t> passSizes;
    std::vector<int32_t> passes32;
    std::vector<int32_t> leaves16;
    std::vector<int32_t> leaves8;
    int count16 = 0;
    int count8 = 0;
};

void AddToPlan(Plan& plan, int32_t offset, int32_t n)
{
    if (n == 16) {
        plan.leaves16.push_back(offset);
    } else if (n == 8) {
        plan.leaves8.push_back(offset);
    } else {
        if (n == 32) {
            plan.passes32.push_back(offset);
        } else {
            plan.passOffsets.push_back(offset);
            plan.passSizes.push_back(n);
        }
        AddToPlan(plan, offset + n / 2, n / 4);
        AddToPlan(plan, offset + 3 * n / 4, n / 4);
        AddToPlan(plan, offset, n / 2);
    }
}

void PadToEight(std::vector<int32_t>& offsets)
{
    while (!offsets.empty() && offsets.size() % 8 != 0)
        offsets.push_back(offsets.back());
}

// By log2 N, for N = 32 to 16384. Built on first use, so that a start-up
// from another translation unit's static initialisation finds them built.
Plan& PlanOf(int n)
{
    static Plan plans[15];
    return plans[__builtin_ctz(n)];
}

using Tally = VectorPathCounts;

template <class Leaf>
[[gnu::noinline, gnu::cold]] void FallBack(TAsmComplex* block, const int32_t* offsets, int failed)
{
    for (int lane = 0; lane < 8; ++lane)
        if (failed & (1 << lane))
            Leaf::X87(block + offsets[lane]);
}

// The leaves at offsets[0 .. count), eight at a time, and the few of a last
// batch one by one.
template <class Leaf>
WIDE_TARGET void RunLeaves(TAsmComplex* block, const int32_t* offsets, int count, Tally& tally)
{
    for (int first = 0; first < count; first += 8) {
        const int lanes = count - first < 8 ? count - first : 8;
        if (lanes < FewestLanes) {
            for (int lane = 0; lane < lanes; ++lane)
                Leaf::Single(block + offsets[first + lane]);
            continue;
        }
        const __mmask8 taken = static_cast<__mmask8>((1 << lanes) - 1);
        Cx x[Leaf::Size], out[Leaf::Size];
        for (int b = 0; b < Leaf::Size / 8; ++b)
            LoadColumns(block, offsets + first, b, x + 8 * b);
        Certifier certifier;
        Leaf::Lanes(x, out, certifier);
        const __mmask8 certified = certifier.Certified() & taken;
        for (int b = 0; b < Leaf::Size / 8; ++b)
            StoreColumns(block, offsets + first, b, certified, out + 8 * b);
        const int failed = taken & ~certified;
        if (failed != 0)
            FallBack<Leaf>(block, offsets + first, failed);
        const int fallbacks = __builtin_popcount(failed);
        tally.fallbacks += uint64_t{Leaf::StoredValues} * fallbacks;
        tally.certified += uint64_t{Leaf::StoredValues} * (lanes - fallbacks);
    }
}

template <int N, bool inverse>
void WideTransform(TAsmComplex* block)
{
    const Plan& plan = PlanOf(N);
    const int passes = static_cast<int>(plan.passSizes.size());
    const int passes32 = static_cast<int>(plan.passes32.size());
    Tally tally;
    if (!inverse) {
        for (int i = 0; i < passes; ++i)
            WidePass(block + plan.passOffsets[i], plan.passSizes[i], false, tally);
        WidePasses32(block, plan.passes32.data(), passes32, false, tally);
        RunLeaves<ForwardLeaf16>(block, plan.leaves16.data(), plan.count16, tally);
        RunLeaves<ForwardLeaf8>(block, plan.leaves8.data(), plan.count8, tally);
    } else {
        RunLeaves<InverseLeaf16>(block, plan.leaves16.data(), plan.count16, tally);
        RunLeaves<InverseLeaf8>(block, plan.leaves8.data(), plan.count8, tally);
        WidePasses32(block, plan.passes32.data(), passes32, true, tally);
        for (int i = passes - 1; i >= 0; --i)
            WidePass(block + plan.passOffsets[i], plan.passSizes[i], true, tally);
    }
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

template <int... Sizes>
WideRoutines RoutinesOf(int n, std::integer_sequence<int, Sizes...>)
{
    WideRoutines routines{nullptr, nullptr};
    ((n == Sizes ? (routines = {WideTransform<Sizes, false>, WideTransform<Sizes, true>}, 0) : 0), ...);
    return routines;
}

// Eight complex values at a time: the same float multiplications as the
// scaling of the other paths.
WIDE_TARGET void ScaleVectors(const TAsmComplex* from, TAsmComplex* to, int32_t N, float factor)
{
    const __m512 f = _mm512_set1_ps(factor);
    for (int32_t i = 0; i < N; i += 8)
        _mm512_storeu_ps(&to[i].Re, _mm512_mul_ps(_mm512_loadu_ps(&from[i].Re), f));
}

} // namespace

void ScaleWide(const TAsmComplex* from, TAsmComplex* to, int32_t N, float factor)
{
    ScaleVectors(from, to, N, factor);
}

void MakeWidePlans()
{
    for (int n = 32; n <= 16384; n *= 2) {
        Plan& plan = PlanOf(n);
        plan = Plan{};  // made again from nothing when the engine starts up again
        AddToPlan(plan, 0, n);
        plan.count16 = static_cast<int>(plan.leaves16.size());
        plan.count8 = static_cast<int>(plan.leaves8.size());
        PadToEight(plan.leaves16);
        PadToEight(plan.leaves8);
    }
}

WideRoutines WideTransformOf(int n)
{
    return RoutinesOf(n, std::integer_sequence<int, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                               8192, 16384>{});
}
