#pragma once
// The 8- and 16-point kernels of a vector path, one kernel per lane, and the
// whole transform from 64 points on as a tree of passes and leaves. Generic
// over the lanes L of a path (asm_kernels_avx512.cpp, asm_kernels_avx2.cpp),
// which give:
//   Float, Double      a float per lane, and a double per lane
//   Value, Certifier   a value per lane whose certified float rounding is the
//                      x87 one: Value supports Exact(Double), +, -, and the
//                      product Double * Value by a factor positive in every
//                      lane; Certifier's Round and RoundStored give the float
//                      rounding of a value used again and of one stored for
//                      good, and Certified() the lanes where all of them are
//                      the x87 ones. Before the values of each stage the
//                      kernel names the stage's inputs, rounded floats
//                      that the values read with factors of at most 1:
//                      Inputs(...), or SumsOf(...) where the values are
//                      sums and differences of the inputs alone
//   Width, FewestLanes the lanes of a batch of leaves, and the fewest leaves
//                      worth a batch
//   RealResultsOnX87   whether an inverse transform whose results look real
//                      runs its larger passes at offset 0 on the x87 unit
//   Widen, Add, Subtract, Broadcast, LoadColumns, StoreColumns, Pass, Passes32
// The file that includes this header defines LANE_TARGET, the target
// attribute of its path, first.
//
// The split-radix recursion is a tree of passes whose leaves are 8- and
// 16-point kernels; a pass only needs its ancestors done first (forward) or
// its descendants (inverse). So the forward transform runs every pass of the
// tree in pre-order, then the leaves, a batch of the same size at once, one
// per lane (the few left over one by one); the inverse runs the leaves first
// and the passes in reverse. Each lane evaluates a whole kernel the way the
// x87 kernel does, every value the x87 kernel rounds to float rounded here
// too (certified) before it is used again. A lane that cannot certify every
// one of them stores nothing and runs the x87 kernel on its untouched inputs.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "asm_kernels.h"
#include "asm_passes_vector.h"
#include "asm_path.h"
#include "asm_split_steps.h"

namespace lane_kernels {

// A float in each lane, as float and (exactly) as double.
template <class L>
struct Real {
    typename L::Float f;
    typename L::Double d;
};

template <class L>
LANE_TARGET inline Real<L> FromFloat(typename L::Float f)
{
    return {f, L::Widen(f)};
}

// A complex value per lane, rounded to float, and one not rounded yet.
template <class L>
struct Cx {
    Real<L> re;
    Real<L> im;
};

// The parts of a value not rounded yet: of L::Value, or of another type
// that the lanes' operations give (a path may tell apart values that can be
// exact from those that cannot).
template <class V>
struct CxOf {
    V re;
    V im;
};

template <class L>
using CxValue = CxOf<typename L::Value>;

template <class V>
LANE_TARGET inline CxOf<V> MakeCx(const V& re, const V& im)
{
    return {re, im};
}

template <class L>
LANE_TARGET inline CxValue<L> Exact(const Cx<L>& x)
{
    return {L::Exact(x.re.d), L::Exact(x.im.d)};
}

template <class A, class B>
LANE_TARGET inline auto operator+(const CxOf<A>& a, const CxOf<B>& b)
{
    return MakeCx(a.re + b.re, a.im + b.im);
}

template <class A, class B>
LANE_TARGET inline auto operator-(const CxOf<A>& a, const CxOf<B>& b)
{
    return MakeCx(a.re - b.re, a.im - b.im);
}

// Sums and differences of two floats that the x87 code rounds to float at
// once: a float operation gives the same float (a sum of two floats rounds
// to the same float from extended precision as directly).
template <class L>
LANE_TARGET inline Cx<L> FloatSum(const Cx<L>& a, const Cx<L>& b)
{
    return {FromFloat<L>(L::Add(a.re.f, b.re.f)), FromFloat<L>(L::Add(a.im.f, b.im.f))};
}

template <class L>
LANE_TARGET inline Cx<L> FloatDifference(const Cx<L>& a, const Cx<L>& b)
{
    return {FromFloat<L>(L::Subtract(a.re.f, b.re.f)), FromFloat<L>(L::Subtract(a.im.f, b.im.f))};
}

// A value rounded to float where the x87 kernel rounds it before using it
// again, and a value the kernel stores for good.
template <class L, class V>
LANE_TARGET inline Cx<L> Round(const CxOf<V>& x, typename L::Certifier& certifier)
{
    return {FromFloat<L>(certifier.Round(x.re)), FromFloat<L>(certifier.Round(x.im))};
}

template <class L, class V>
LANE_TARGET inline Cx<L> RoundStored(const CxOf<V>& x, typename L::Certifier& certifier)
{
    return {FromFloat<L>(certifier.RoundStored(x.re)), FromFloat<L>(certifier.RoundStored(x.im))};
}

// Where a step's results are the kernel's own (Stored) or used again.
template <bool Stored, class L, class V>
LANE_TARGET inline Cx<L> RoundFor(const CxOf<V>& x, typename L::Certifier& certifier)
{
    return Stored ? RoundStored<L>(x, certifier) : Round<L>(x, certifier);
}

// The twiddle forms of asm_split_steps.h: Rotate multiplies by w, RotateBack
// by its conjugate, in the x87 code's grouping.
template <class L>
struct GeneralForm {
    float c;
    float s;
    template <class V>
    LANE_TARGET auto Rotate(const CxOf<V>& z) const
    {
        const typename L::Double cc = L::Broadcast(c), ss = L::Broadcast(s);
        return MakeCx(cc * z.re - ss * z.im, ss * z.re + cc * z.im);
    }
    template <class V>
    LANE_TARGET auto RotateBack(const CxOf<V>& z) const
    {
        const typename L::Double cc = L::Broadcast(c), ss = L::Broadcast(s);
        return MakeCx(cc * z.re + ss * z.im, cc * z.im - ss * z.re);
    }
};

template <class L>
struct SqrtHalfForm {
    template <class V>
    LANE_TARGET auto Rotate(const CxOf<V>& z) const
    {
        const typename L::Double r = L::Broadcast(split_step::SqrtHalf);
        return MakeCx(r * (z.re - z.im), r * (z.re + z.im));
    }
    template <class V>
    LANE_TARGET auto RotateBack(const CxOf<V>& z) const
    {
        const typename L::Double r = L::Broadcast(split_step::SqrtHalf);
        return MakeCx(r * (z.re + z.im), r * (z.im - z.re));
    }
};

template <class L>
struct UnitForm {
    template <class V>
    LANE_TARGET CxOf<V> Rotate(const CxOf<V>& z) const { return z; }
    template <class V>
    LANE_TARGET CxOf<V> RotateBack(const CxOf<V>& z) const { return z; }
};

// Names the inputs of a split step at one index, whose values are sums of
// them alone in the unit twiddle's form.
template <class L, class Form>
LANE_TARGET inline void SplitStage(const Cx<L>& a0, const Cx<L>& a1, const Cx<L>& a2, const Cx<L>& a3,
                                   typename L::Certifier& certifier)
{
    if constexpr (std::is_same_v<Form, UnitForm<L>>)
        certifier.SumsOf(a0, a1, a2, a3);
    else
        certifier.Inputs(a0, a1, a2, a3);
}

// As ForwardSplitSums: d = a0 - a2, e = a1 - a3,
// z1 = (d.re - e.im, d.im + e.re), z3 = (d.re + e.im, d.im - e.re).
template <class L>
struct OddPair {
    CxValue<L> z1;
    CxValue<L> z3;
};

template <class L>
LANE_TARGET inline OddPair<L> SplitOdd(const Cx<L>& a0, const Cx<L>& a1, const Cx<L>& a2,
                                       const Cx<L>& a3)
{
    const CxValue<L> d = Exact(a0) - Exact(a2), e = Exact(a1) - Exact(a3);
    return {{d.re - e.im, d.im + e.re}, {d.re + e.im, d.im - e.re}};
}

// ForwardSplitStep at one index of the 16-point kernel (q = 4).
template <class L, class Form>
[[gnu::always_inline]] LANE_TARGET inline void ForwardSplit(const Cx<L>* x, Cx<L>* y, int k, Form w,
                                     typename L::Certifier& certifier)
{
    y[k] = FloatSum(x[k], x[k + 8]);
    y[k + 4] = FloatSum(x[k + 4], x[k + 12]);
    SplitStage<L, Form>(x[k], x[k + 4], x[k + 8], x[k + 12], certifier);
    const OddPair<L> odd = SplitOdd(x[k], x[k + 4], x[k + 8], x[k + 12]);
    y[k + 8] = Round<L>(w.Rotate(odd.z1), certifier);
    y[k + 12] = Round<L>(w.RotateBack(odd.z3), certifier);
}

// InverseCombine: p = t2 + t3, h = -i (t2 - t3); x[0] = b0 + p,
// x[2q] = b0 - p, x[q] = b1 + h, x[3q] = b1 - h.
template <bool Stored, class L, class T2, class T3>
[[gnu::always_inline]] LANE_TARGET inline void InverseCombine(
    const Cx<L>& b0, const Cx<L>& b1, const CxOf<T2>& t2, const CxOf<T3>& t3, Cx<L>& at0,
    Cx<L>& atQ, Cx<L>& at2Q, Cx<L>& at3Q, typename L::Certifier& certifier)
{
    const auto p = t2 + t3;
    const auto h = MakeCx(t2.im - t3.im, t3.re - t2.re);
    at0 = RoundFor<Stored, L>(Exact(b0) + p, certifier);
    at2Q = RoundFor<Stored, L>(Exact(b0) - p, certifier);
    atQ = RoundFor<Stored, L>(Exact(b1) + h, certifier);
    at3Q = RoundFor<Stored, L>(Exact(b1) - h, certifier);
}

// FFT4: u = p0 + p2, v = p1 + p3, a = p0 - p2, b = p1 - p3, all unrounded.
template <class L>
[[gnu::always_inline]] LANE_TARGET inline void Forward4(const Cx<L>* p, Cx<L>* out,
                                                        typename L::Certifier& certifier)
{
    certifier.SumsOf(p[0], p[1], p[2], p[3]);
    const CxValue<L> u = Exact(p[0]) + Exact(p[2]), v = Exact(p[1]) + Exact(p[3]);
    const CxValue<L> a = Exact(p[0]) - Exact(p[2]), b = Exact(p[1]) - Exact(p[3]);
    out[0] = RoundStored<L>(u + v, certifier);
    out[1] = RoundStored<L>(u - v, certifier);
    out[2] = RoundStored<L>(MakeCx(a.re - b.im, a.im + b.re), certifier);
    out[3] = RoundStored<L>(MakeCx(a.re + b.im, a.im - b.re), certifier);
}

// FFT8: index 0 of the split over eight points stores its sums and z1, z3;
// index 1 stores its sums and keeps W1 = SqrtHalf-rotated z1 and W3
// unrounded for the butterflies with the rounded z1, z3 of index 0.
template <class L>
[[gnu::always_inline]] LANE_TARGET inline void Forward8(const Cx<L>* p, Cx<L>* out,
                                                        typename L::Certifier& certifier)
{
    Cx<L> u[4];
    u[0] = FloatSum(p[0], p[4]);
    u[2] = FloatSum(p[2], p[6]);
    certifier.SumsOf(p[0], p[2], p[4], p[6]);
    const OddPair<L> first = SplitOdd(p[0], p[2], p[4], p[6]);
    const Cx<L> z1 = Round<L>(first.z1, certifier), z3 = Round<L>(first.z3, certifier);
    u[1] = FloatSum(p[1], p[5]);
    u[3] = FloatSum(p[3], p[7]);
    certifier.Inputs(z1, z3, p[1], p[3], p[5], p[7]);
    const OddPair<L> second = SplitOdd(p[1], p[3], p[5], p[7]);
    const auto w1 = SqrtHalfForm<L>{}.Rotate(second.z1);
    const auto w3 = SqrtHalfForm<L>{}.RotateBack(second.z3);
    out[4] = RoundStored<L>(Exact(z1) + w1, certifier);
    out[5] = RoundStored<L>(Exact(z1) - w1, certifier);
    out[6] = RoundStored<L>(Exact(z3) + w3, certifier);
    out[7] = RoundStored<L>(Exact(z3) - w3, certifier);
    Forward4(u, out, certifier);
}

template <class L>
LANE_TARGET inline void Forward16(const Cx<L>* x, Cx<L>* out, typename L::Certifier& certifier)
{
    Cx<L> y[16];
    ForwardSplit(x, y, 0, UnitForm<L>{}, certifier);
    ForwardSplit(x, y, 1, GeneralForm<L>{split_step::CosPi8, split_step::SinPi8}, certifier);
    ForwardSplit(x, y, 2, SqrtHalfForm<L>{}, certifier);
    ForwardSplit(x, y, 3, GeneralForm<L>{split_step::SinPi8, split_step::CosPi8}, certifier);
    Forward8(y, out, certifier);
    Forward4(y + 8, out + 8, certifier);
    Forward4(y + 12, out + 12, certifier);
}

// IFFT4 (here always inside a larger kernel, its results used again):
// u = p0 + p1, v = p2 + p3, d = p0 - p1, h = -i (p2 - p3).
template <class L>
[[gnu::always_inline]] LANE_TARGET inline void Inverse4(const Cx<L>* p, Cx<L>* out,
                                                        typename L::Certifier& certifier)
{
    certifier.SumsOf(p[0], p[1], p[2], p[3]);
    const CxValue<L> u = Exact(p[0]) + Exact(p[1]), v = Exact(p[2]) + Exact(p[3]);
    const CxValue<L> d = Exact(p[0]) - Exact(p[1]);
    const CxValue<L> h{L::Exact(p[2].im.d) - L::Exact(p[3].im.d),
                       L::Exact(p[3].re.d) - L::Exact(p[2].re.d)};
    out[0] = Round<L>(u + v, certifier);
    out[2] = Round<L>(u - v, certifier);
    out[1] = Round<L>(d + h, certifier);
    out[3] = Round<L>(d - h, certifier);
}

// IFFT8: the inverse four-point transform of the first half, then two
// combining steps over eight points, from a = p4 + p5 and g = p6 + p7
// (unrounded), and from b = p4 - p5 (unrounded) and d = p6 - p7 (rounded).
template <bool Stored, class L>
[[gnu::always_inline]] LANE_TARGET inline void Inverse8(const Cx<L>* p, Cx<L>* out,
                                                        typename L::Certifier& certifier)
{
    Cx<L> r[4];
    Inverse4(p, r, certifier);
    certifier.SumsOf(r[0], r[2], p[4], p[5], p[6], p[7]);
    const CxValue<L> a = Exact(p[4]) + Exact(p[5]), g = Exact(p[6]) + Exact(p[7]);
    InverseCombine<Stored>(r[0], r[2], a, g, out[0], out[2], out[4], out[6], certifier);
    const CxValue<L> b = Exact(p[4]) - Exact(p[5]);
    const Cx<L> d = FloatDifference(p[6], p[7]);
    certifier.Inputs(r[1], r[3], p[4], p[5], d);
    InverseCombine<Stored>(r[1], r[3], SqrtHalfForm<L>{}.RotateBack(b),
                           SqrtHalfForm<L>{}.Rotate(Exact(d)), out[1], out[3], out[5], out[7],
                           certifier);
}

// InverseSplitStep at one index of the 16-point kernel (q = 4).
template <class L, class Form>
[[gnu::always_inline]] LANE_TARGET inline void InverseSplit(const Cx<L>* y, Cx<L>* out, int k, Form w,
                                     typename L::Certifier& certifier)
{
    SplitStage<L, Form>(y[k], y[k + 4], y[k + 8], y[k + 12], certifier);
    InverseCombine<true>(y[k], y[k + 4], w.RotateBack(Exact(y[k + 8])), w.Rotate(Exact(y[k + 12])),
                         out[k], out[k + 4], out[k + 8], out[k + 12], certifier);
}

template <class L>
LANE_TARGET inline void Inverse16(const Cx<L>* x, Cx<L>* out, typename L::Certifier& certifier)
{
    Cx<L> y[16];
    Inverse8<false>(x, y, certifier);
    Inverse4(x + 8, y + 8, certifier);
    Inverse4(x + 12, y + 12, certifier);
    InverseSplit(y, out, 0, UnitForm<L>{}, certifier);
    InverseSplit(y, out, 1, GeneralForm<L>{split_step::CosPi8, split_step::SinPi8}, certifier);
    InverseSplit(y, out, 2, SqrtHalfForm<L>{}, certifier);
    InverseSplit(y, out, 3, GeneralForm<L>{split_step::SinPi8, split_step::CosPi8}, certifier);
}

// A leaf kernel: its size, the vector kernel of a batch, the x87 kernel and
// the kernel for one leaf on its own (which counts its values itself).
// StoredValues counts the floats the x87 kernel stores, for the tally of a
// lane.
template <int size, int storedValues, TKernel x87, TKernel single>
struct Leaf {
    static constexpr int Size = size, StoredValues = storedValues;
    static constexpr TKernel X87 = x87, Single = single;
};

struct ForwardKernel {
    template <class L>
    LANE_TARGET static void Lanes8(const Cx<L>* x, Cx<L>* out, typename L::Certifier& c) { Forward8(x, out, c); }
    template <class L>
    LANE_TARGET static void Lanes16(const Cx<L>* x, Cx<L>* out, typename L::Certifier& c) { Forward16(x, out, c); }
};

struct InverseKernel {
    template <class L>
    LANE_TARGET static void Lanes8(const Cx<L>* x, Cx<L>* out, typename L::Certifier& c) { Inverse8<true>(x, out, c); }
    template <class L>
    LANE_TARGET static void Lanes16(const Cx<L>* x, Cx<L>* out, typename L::Certifier& c) { Inverse16(x, out, c); }
};

// The tree of one size: passes of 64 points and more in pre-order as
// (offset, size), the offsets of the passes of 32 points (offset 0, when
// there, last), and the leaves' offsets padded to a multiple of eight with
// the last one.
struct Plan {
    std::vector<int32_t> passOffsets;
    std::vector<int32_t> passSizes;
    std::vector<int32_t> passes32;
    std::vector<int32_t> leaves16;
    std::vector<int32_t> leaves8;
    int count16 = 0;
    int count8 = 0;
};

// The plan of N = 16 to 16384, made by MakeLanePlans (asm_lane_plans.cpp).
const Plan& PlanOf(int n);

using Tally = VectorPathCounts;

template <class Leaf>
[[gnu::noinline, gnu::cold]] void FallBack(TAsmComplex* block, const int32_t* offsets, int failed)
{
    for (int lane = 0; failed != 0; ++lane, failed >>= 1)
        if (failed & 1)
            Leaf::X87(block + offsets[lane]);
}

// The leaves of one batch, at offsets[0 .. lanes), one per lane.
template <class L, class Kernel, class Leaf>
LANE_TARGET void RunBatch(TAsmComplex* block, const int32_t* offsets, int lanes, Tally& tally)
{
    const int taken = (1 << lanes) - 1;
    Cx<L> x[Leaf::Size], out[Leaf::Size];
    for (int b = 0; b < Leaf::Size / L::Width; ++b)
        L::LoadColumns(block, offsets, b, x + L::Width * b);
    typename L::Certifier certifier;
    if constexpr (Leaf::Size == 16)
        Kernel::template Lanes16<L>(x, out, certifier);
    else
        Kernel::template Lanes8<L>(x, out, certifier);
    const int certified = certifier.Certified() & taken;
    for (int b = 0; b < Leaf::Size / L::Width; ++b)
        L::StoreColumns(block, offsets, b, certified, out + L::Width * b);
    const int failed = taken & ~certified;
    if (failed != 0)
        FallBack<Leaf>(block, offsets, failed);
    const int fallbacks = __builtin_popcount(failed);
    tally.fallbacks += uint64_t{Leaf::StoredValues} * fallbacks;
    tally.certified += uint64_t{Leaf::StoredValues} * (lanes - fallbacks);
}

// The leaves at offsets[0 .. count), a batch at a time, and the few of a
// last batch one by one.
template <class L, class Kernel, class Leaf>
LANE_TARGET void RunLeaves(TAsmComplex* block, const int32_t* offsets, int count, Tally& tally)
{
    for (int first = 0; first < count; first += L::Width) {
        const int lanes = count - first < L::Width ? count - first : L::Width;
        if (lanes >= L::FewestLanes) {
            RunBatch<L, Kernel, Leaf>(block, offsets + first, lanes, tally);
        } else {
            for (int lane = 0; lane < lanes; ++lane)
                Leaf::Single(block + offsets[first + lane]);
        }
    }
}

template <class L>
using ForwardLeaf16 = Leaf<16, 76, FFT16, L::Single16>;
template <class L>
using InverseLeaf16 = Leaf<16, 74, IFFT16, L::SingleInverse16>;
using ForwardLeaf8 = Leaf<8, 28, FFT8, FFT8>;
using InverseLeaf8 = Leaf<8, 26, IFFT8, IFFT8>;

template <class L, int N, bool inverse>
void Transform(TAsmComplex* block)
{
    const Plan& plan = PlanOf(N);
    const int passes = static_cast<int>(plan.passSizes.size());
    const int passes32 = static_cast<int>(plan.passes32.size());
    Tally tally;
    if (!inverse) {
        for (int i = 0; i < passes; ++i)
            L::Pass(block + plan.passOffsets[i], plan.passSizes[i], false, false, tally);
        L::Passes32(block, plan.passes32.data(), passes32, false, tally);
        RunLeaves<L, ForwardKernel, ForwardLeaf16<L>>(block, plan.leaves16.data(), plan.count16, tally);
        RunLeaves<L, ForwardKernel, ForwardLeaf8>(block, plan.leaves8.data(), plan.count8, tally);
    } else {
        RunLeaves<L, InverseKernel, InverseLeaf16<L>>(block, plan.leaves16.data(), plan.count16, tally);
        RunLeaves<L, InverseKernel, InverseLeaf8>(block, plan.leaves8.data(), plan.count8, tally);
        // The passes at offset 0 form the inverse transforms of the spectrum's
        // every (N/n)th value. Where the results are all real, as those of a
        // real signal's spectrum are, so are these, and their imaginary parts,
        // rounding noise, fail the certificate everywhere. Once a pass there
        // fell back in half its values or more, the larger ones run on the
        // x87 unit at once, on paths whose certificate gains nothing there.
        bool realResults = false;
        const auto passAtZero = [&](int n) {
            const uint64_t before = tally.fallbacks;
            L::Pass(block, n, true, realResults, tally);
            // A pass of n points stores 2n values.
            realResults = L::RealResultsOnX87 && tally.fallbacks - before >= uint64_t(n);
        };
        // The pass of 32 points at offset 0 comes last among them.
        if (passes32 > 0) {
            L::Passes32(block, plan.passes32.data(), passes32 - 1, true, tally);
            passAtZero(32);
        }
        for (int i = passes - 1; i >= 0; --i) {
            if (plan.passOffsets[i] == 0)
                passAtZero(plan.passSizes[i]);
            else
                L::Pass(block + plan.passOffsets[i], plan.passSizes[i], true, false, tally);
        }
    }
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

// The forward and inverse transforms of N, for the sizes given.
template <class L, int... Sizes>
WideRoutines RoutinesOf(int n, std::integer_sequence<int, Sizes...>)
{
    WideRoutines routines{nullptr, nullptr};
    ((n == Sizes ? (routines = {Transform<L, Sizes, false>, Transform<L, Sizes, true>}, 0) : 0), ...);
    return routines;
}

} // namespace lane_kernels
