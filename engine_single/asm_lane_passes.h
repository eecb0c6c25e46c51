#pragma once
// The split-radix passes of a vector path: Width consecutive indices k per
// step, one per lane, real and imaginary parts in separate vectors, each
// stored value evaluated as a Value of the lanes L (asm_lane_kernels.h) whose
// certified float rounding is the x87 one; a lane that cannot certify all of
// its values runs the x87 step again. Beside the vocabulary of
// asm_lane_kernels.h, L gives:
//   Interleaved        Width complex floats as they lie in memory
//   LaneIndex          the order of the indices in the lanes, the order in
//                      which LoadLanes takes Width complex values apart
//   LoadLanes, StoreLanes, LoadInterleaved, StoreInterleaved, AddInterleaved
//   FirstLaneFrom      lane 0 from one value, the others from another
//   Product            a product of two floats, exact
//   UnitLaneOwnForm    whether the lane of the unit twiddle takes the x87
//                      code's own form (the values themselves) rather than
//                      (c, s) = (1, 0)
//   Cos, Sin           the twiddle tables that MakeTwiddles fills
//   StepCertifier      the certifier of a step from its inputs, told whether
//                      lane 0 takes the unit twiddle
// The file that includes this header defines LANE_TARGET first.
// docs/vector-path.md gives the whole argument.
#include <cstddef>
#include <utility>

#include "asm_path.h"
#include "asm_split_steps.h"
#include "asm_tables.h"

namespace lane_passes {

using split_step::SqrtHalf;

// The twiddles of N = 32 to 16384 points, for every index k < N/4, each
// group of Width in lane order, as the x87 passes take them: (1, 0) at
// k = 0, the half tables' backward entries exchanged. The lane of k = N/8
// of a half table takes the SqrtHalf form instead.
constexpr int TableEntries = 16384 / 4 * 2 - 8;
constexpr int TableOffset(int n) { return n / 4 - 8; }

// The twiddle of index k (1 to N/4 - 1) as the x87 passes take it from the
// table of N points.
inline TAsmComplex TwiddleOfIndex(const TAsmComplex* table, int n, int k)
{
    const int q = n / 4, count = n / 8;
    if (n <= 512 || k < count)
        return table[k - 1];
    if (k == count)
        return {SqrtHalf, SqrtHalf};
    return {table[q - k - 1].Im, table[q - k - 1].Re};
}

template <class L, int... Sizes>
void MakeTwiddles(std::integer_sequence<int, Sizes...>)
{
    const int sizes[] = {Sizes...};
    const TAsmComplex* const tables[] = {TwiddleTable<Sizes>...};
    for (size_t i = 0; i < sizeof...(Sizes); ++i) {
        const int n = sizes[i];
        double* c = L::Cos + TableOffset(n);
        double* s = L::Sin + TableOffset(n);
        for (int k = 0; k < n / 4; ++k) {
            const int index = k - k % L::Width + L::LaneIndex[k % L::Width];
            const TAsmComplex w = index == 0 ? TAsmComplex{1, 0} : TwiddleOfIndex(tables[i], n, index);
            c[k] = w.Re;
            s[k] = w.Im;
        }
    }
}

// Width complex values in lane order, as doubles (exactly).
template <class L>
struct LaneParts {
    typename L::Double re;
    typename L::Double im;
};

// The results of one step: x[k] and x[k+q] as they are stored, x[k+2q] and
// x[k+3q] (and for the inverse step all four) as float parts in lane order.
template <class L>
struct Results {
    typename L::Interleaved sums[2];
    typename L::Float re[4];
    typename L::Float im[4];
};

// x[k], x[k+q], x[k+2q], x[k+3q] for the lanes.
template <class L>
struct Quarters {
    LaneParts<L> at[4];
    const LaneParts<L>& operator[](int position) const { return at[position]; }
};

template <class L>
LANE_TARGET inline Quarters<L> LoadQuarters(const TAsmComplex* x, std::ptrdiff_t q)
{
    return {{L::LoadLanes(x), L::LoadLanes(x + q), L::LoadLanes(x + 2 * q), L::LoadLanes(x + 3 * q)}};
}

// The twiddles of the lanes, in double (float values, exactly).
template <class L>
struct LaneTwiddles {
    typename L::Double c;
    typename L::Double s;
};

// Lane 0 of a step, where the x87 code may use a twiddle form of its own:
// the unit twiddle at k = 0 and SqrtHalf alone at k = N/8 of the half tables,
// which has an expression of its own.
enum class FirstLane { General, Unit, SqrtHalf };

// The value of a step's lanes: in lane 0 the value of the unit form or of the
// SqrtHalf form where the step's first lane takes it, else the general one.
template <class L, FirstLane first, class G, class U, class S>
[[gnu::always_inline]] LANE_TARGET inline auto InFirstLane(const G& general, const U& unit,
                                                          const S& sqrtHalf)
{
    if constexpr (first == FirstLane::SqrtHalf)
        return L::FirstLaneFrom(sqrtHalf, general);
    else if constexpr (first == FirstLane::Unit && L::UnitLaneOwnForm)
        return L::FirstLaneFrom(unit, general);
    else
        return general;
}

struct Forward {
    static constexpr int FirstRounded = 2;

    template <class W>
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { split_step::ForwardSplitStep(x, q, w); }

    // ForwardSplitSums, then Twiddle::Rotate and RotateBack (or the
    // SqrtHalfTwiddle forms in lane 0). The sums of two floats are float
    // additions: a sum of two finite floats rounds to the same float from
    // extended precision as directly. Each twiddled result reads all eight
    // input parts with nonzero factors (0 times infinity is a NaN), so a
    // lane with an infinite or NaN input never certifies.
    template <class L, FirstLane first>
    [[gnu::always_inline]] LANE_TARGET static int Lanes(const TAsmComplex* x, std::ptrdiff_t q, LaneTwiddles<L> w,
                                 Results<L>& out)
    {
        using V = typename L::Value;
        out.sums[0] = L::AddInterleaved(L::LoadInterleaved(x), L::LoadInterleaved(x + 2 * q));
        out.sums[1] = L::AddInterleaved(L::LoadInterleaved(x + q), L::LoadInterleaved(x + 3 * q));
        const Quarters<L> a = LoadQuarters<L>(x, q);
        auto certifier = L::template StepCertifier<first == FirstLane::Unit>(a);
        const V dRe = L::Exact(a[0].re) - L::Exact(a[2].re), dIm = L::Exact(a[0].im) - L::Exact(a[2].im);
        const V eRe = L::Exact(a[1].re) - L::Exact(a[3].re), eIm = L::Exact(a[1].im) - L::Exact(a[3].im);
        const V z1Re = dRe - eIm, z1Im = dIm + eRe;
        const V z3Re = dRe + eIm, z3Im = dIm - eRe;
        const typename L::Double r = L::Broadcast(SqrtHalf);
        const auto o1Re = InFirstLane<L, first>(w.c * z1Re - w.s * z1Im, z1Re, r * (z1Re - z1Im));
        const auto o1Im = InFirstLane<L, first>(w.s * z1Re + w.c * z1Im, z1Im, r * (z1Re + z1Im));
        const auto o3Re = InFirstLane<L, first>(w.c * z3Re + w.s * z3Im, z3Re, r * (z3Re + z3Im));
        const auto o3Im = InFirstLane<L, first>(w.c * z3Im - w.s * z3Re, z3Im, r * (z3Im - z3Re));
        out.re[2] = certifier.RoundStored(o1Re);
        out.im[2] = certifier.RoundStored(o1Im);
        out.re[3] = certifier.RoundStored(o3Re);
        out.im[3] = certifier.RoundStored(o3Im);
        return certifier.FailedLanes();
    }
};

struct Inverse {
    static constexpr int FirstRounded = 0;

    template <class W>
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { split_step::InverseSplitStep(x, q, w); }

    // Twiddle::RotateBack of x[k+2q] and Rotate of x[k+3q] (products of two
    // floats, exact; the SqrtHalfTwiddle forms in lane 0), then
    // InverseCombine. Every input part reaches some result of the lane, so a
    // lane with an infinite or NaN input never certifies.
    template <class L, FirstLane first>
    [[gnu::always_inline]] LANE_TARGET static int Lanes(const TAsmComplex* x, std::ptrdiff_t q, LaneTwiddles<L> w,
                                 Results<L>& out)
    {
        using V = typename L::Value;
        const Quarters<L> b = LoadQuarters<L>(x, q);
        auto certifier = L::template StepCertifier<first == FirstLane::Unit>(b);
        const typename L::Double r = L::Broadcast(SqrtHalf);
        const V b2Re = L::Exact(b[2].re), b2Im = L::Exact(b[2].im);
        const V b3Re = L::Exact(b[3].re), b3Im = L::Exact(b[3].im);
        const auto t2Re = InFirstLane<L, first>(
            L::Product(w.c, b[2].re) + L::Product(w.s, b[2].im), b2Re, r * (b2Re + b2Im));
        const auto t2Im = InFirstLane<L, first>(
            L::Product(w.c, b[2].im) - L::Product(w.s, b[2].re), b2Im, r * (b2Im - b2Re));
        const auto t3Re = InFirstLane<L, first>(
            L::Product(w.c, b[3].re) - L::Product(w.s, b[3].im), b3Re, r * (b3Re - b3Im));
        const auto t3Im = InFirstLane<L, first>(
            L::Product(w.s, b[3].re) + L::Product(w.c, b[3].im), b3Im, r * (b3Re + b3Im));
        const auto pRe = t2Re + t3Re, pIm = t2Im + t3Im;
        const auto hRe = t2Im - t3Im, hIm = t3Re - t2Re;
        const V b0Re = L::Exact(b[0].re), b0Im = L::Exact(b[0].im);
        const V b1Re = L::Exact(b[1].re), b1Im = L::Exact(b[1].im);
        out.re[0] = certifier.RoundStored(b0Re + pRe);
        out.im[0] = certifier.RoundStored(b0Im + pIm);
        out.re[2] = certifier.RoundStored(b0Re - pRe);
        out.im[2] = certifier.RoundStored(b0Im - pIm);
        out.re[1] = certifier.RoundStored(b1Re + hRe);
        out.im[1] = certifier.RoundStored(b1Im + hIm);
        out.re[3] = certifier.RoundStored(b1Re - hRe);
        out.im[3] = certifier.RoundStored(b1Im - hIm);
        return certifier.FailedLanes();
    }
};

using Tally = VectorPathCounts;

// The slow way out of a step: each failed lane's inputs, saved before the
// step stored its results, put back in place, and the x87 step run there.
// Kept cold even for the passes that fall back whole, where it measured
// faster so.
template <class L, class Direction>
[[gnu::noinline, gnu::cold]] void FallBack(TAsmComplex* x, std::ptrdiff_t q,
                                           const TAsmComplex (&saved)[L::Width][4], int failed,
                                           FirstLane first, const double* c, const double* s)
{
    using split_step::SqrtHalfTwiddle;
    using split_step::Twiddle;
    using split_step::UnitTwiddle;
    for (int lane = 0; lane < L::Width; ++lane) {
        if (!(failed & (1 << lane)))
            continue;
        const int index = L::LaneIndex[lane];
        for (int position = 0; position < 4; ++position)
            x[index + position * q] = saved[index][position];
        if (lane == 0 && first == FirstLane::Unit)
            Direction::Step(x + index, q, UnitTwiddle{});
        else if (lane == 0 && first == FirstLane::SqrtHalf)
            Direction::Step(x + index, q, SqrtHalfTwiddle{});
        else
            Direction::Step(x + index, q, Twiddle{static_cast<float>(c[lane]), static_cast<float>(s[lane])});
    }
}

template <class L, class Direction>
LANE_TARGET inline void StoreResults(TAsmComplex* x, std::ptrdiff_t q, const Results<L>& out)
{
    for (int position = 0; position < Direction::FirstRounded; ++position)
        L::StoreInterleaved(x + position * q, out.sums[position]);
    for (int position = Direction::FirstRounded; position < 4; ++position)
        L::StoreLanes(x + position * q, out.re[position], out.im[position]);
}

// The inputs of a step at indices k to k + width - 1, by index.
template <int width>
inline void SaveInputs(const TAsmComplex* x, std::ptrdiff_t q, TAsmComplex (&saved)[width][4])
{
    for (int index = 0; index < width; ++index)
        for (int position = 0; position < 4; ++position)
            saved[index][position] = x[index + position * q];
}

// Stores the results of a step at indices k to k + Width - 1 of a block with
// quarter length q, with the twiddles at c and s; the lanes in failed then
// run the x87 step, from their inputs saved first.
template <class L, class Direction>
LANE_TARGET inline void Commit(TAsmComplex* x, std::ptrdiff_t q, const Results<L>& out, int failed,
                               FirstLane first, const double* c, const double* s, Tally& tally)
{
    constexpr int width = L::Width;
    if (failed == 0) {
        StoreResults<L, Direction>(x, q, out);
        tally.certified += 8 * width;
        return;
    }
    TAsmComplex saved[width][4];
    SaveInputs(x, q, saved);
    StoreResults<L, Direction>(x, q, out);
    FallBack<L, Direction>(x, q, saved, failed, first, c, s);
    const int lanes = __builtin_popcount(failed);
    tally.fallbacks += 8 * lanes;
    tally.certified += 8 * (width - lanes);
}

template <class L, class Direction, FirstLane first = FirstLane::General>
[[gnu::always_inline]] LANE_TARGET inline void Step(TAsmComplex* x, std::ptrdiff_t q,
                                                    const double* c, const double* s, Tally& tally)
{
    Results<L> out;
    const int failed = Direction::template Lanes<L, first>(
        x, q, {L::LoadTwiddles(c), L::LoadTwiddles(s)}, out);
    Commit<L, Direction>(x, q, out, failed, first, c, s, tally);
}

// Two steps, at x with the twiddles at cx and sx and at y with those at cy
// and sy (disjoint indices of one block, or of two blocks with the same
// quarter length q), each a long chain of dependent operations, which the
// compiler interleaves: the processor then has independent work at hand
// while the other chain waits for its results. True where every lane of
// both failed.
template <class L, class Direction, FirstLane firstX, FirstLane firstY = FirstLane::General>
[[gnu::always_inline]] LANE_TARGET inline bool TwoSteps(TAsmComplex* x, const double* cx,
                                                        const double* sx, TAsmComplex* y,
                                                        const double* cy, const double* sy,
                                                        std::ptrdiff_t q, Tally& tally)
{
    Results<L> out[2];
    const int failedX =
        Direction::template Lanes<L, firstX>(x, q, {L::LoadTwiddles(cx), L::LoadTwiddles(sx)}, out[0]);
    const int failedY =
        Direction::template Lanes<L, firstY>(y, q, {L::LoadTwiddles(cy), L::LoadTwiddles(sy)}, out[1]);
    Commit<L, Direction>(x, q, out[0], failedX, firstX, cx, sx, tally);
    Commit<L, Direction>(y, q, out[1], failedY, firstY, cy, sy, tally);
    constexpr int all = (1 << L::Width) - 1;
    return (failedX & failedY) == all;
}

// The steps at indices k to end - 1 on the x87 unit alone, lane 0 of the
// first in the given form. Through FallBack, inputs saved and put back:
// the x87 steps reading the block as the vector code left it measured
// about 1.4 times slower.
template <class L, class Direction>
[[gnu::noinline]] void StepsOnX87(TAsmComplex* block, std::ptrdiff_t q, std::ptrdiff_t k, std::ptrdiff_t end,
                                  FirstLane first, const double* c, const double* s, Tally& tally)
{
    constexpr int width = L::Width, all = (1 << width) - 1;
    tally.fallbacks += 8 * (end - k);
    for (; k < end; k += width, first = FirstLane::General) {
        TAsmComplex saved[width][4];
        SaveInputs(block + k, q, saved);
        FallBack<L, Direction>(block + k, q, saved, all, first, c + k, s + k);
    }
}

// Indices k to end - 1 (a multiple of Width more), lane 0 of the first step
// in the given form, two steps at a time; all of them on the x87 unit where
// onX87 is set.
template <class L, class Direction, FirstLane first>
LANE_TARGET void Steps(TAsmComplex* block, std::ptrdiff_t q, std::ptrdiff_t k, std::ptrdiff_t end,
                       const double* c, const double* s, bool onX87, Tally& tally)
{
    if (onX87) {
        StepsOnX87<L, Direction>(block, q, k, end, first, c, s, tally);
        return;
    }
    // A block whose results are all real, as the inverse transform of a real
    // signal's spectrum has them, leaves every imaginary part to the x87 code:
    // after two steps that failed in every lane the next few run there at once.
    constexpr int width = L::Width, PairsOnX87AfterFailure = 3;
    int pairsOnX87 = 0;
    if ((end - k) % (2 * width) != 0) {
        Step<L, Direction, first>(block + k, q, c + k, s + k, tally);
        k += width;
    } else {
        if (TwoSteps<L, Direction, first>(block + k, c + k, s + k, block + k + width, c + k + width,
                                          s + k + width, q, tally))
            pairsOnX87 = PairsOnX87AfterFailure;
        k += 2 * width;
    }
    for (; k < end; k += 2 * width) {
        if (pairsOnX87 > 0) {
            --pairsOnX87;
            StepsOnX87<L, Direction>(block, q, k, k + 2 * width, FirstLane::General, c, s, tally);
        } else if (TwoSteps<L, Direction, FirstLane::General>(block + k, c + k, s + k, block + k + width,
                                                              c + k + width, s + k + width, q, tally)) {
            pairsOnX87 = PairsOnX87AfterFailure;
        }
    }
}

template <class L, class Direction>
LANE_TARGET void QuarterTablePass(TAsmComplex* block, int count, bool onX87, Tally& tally)
{
    const std::ptrdiff_t q = 2 * count;
    const double* c = L::Cos + TableOffset(8 * count);
    const double* s = L::Sin + TableOffset(8 * count);
    Steps<L, Direction, FirstLane::Unit>(block, q, 0, q, c, s, onX87, tally);
}

template <class L, class Direction>
LANE_TARGET void HalfTablePass(TAsmComplex* block, int count, bool onX87, Tally& tally)
{
    const std::ptrdiff_t q = 2 * count;
    const double* c = L::Cos + TableOffset(8 * count);
    const double* s = L::Sin + TableOffset(8 * count);
    Steps<L, Direction, FirstLane::Unit>(block, q, 0, count, c, s, onX87, tally);
    Steps<L, Direction, FirstLane::SqrtHalf>(block, q, count, q, c, s, onX87, tally);
}

// A pass on its own, counted for the calling thread.
template <class L, class Direction, bool half>
void CountedPass(TAsmComplex* block, int count)
{
    Tally tally;
    if (half)
        HalfTablePass<L, Direction>(block, count, false, tally);
    else
        QuarterTablePass<L, Direction>(block, count, false, tally);
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

// The one step of a pass of 32 points at each of the offsets, two passes at
// a time (a pass of 32 points has 8 indices: one or two steps).
template <class L, class Direction>
LANE_TARGET void Passes32(TAsmComplex* block, const int32_t* offsets, int count, Tally& tally)
{
    const double* c = L::Cos + TableOffset(32);
    const double* s = L::Sin + TableOffset(32);
    if constexpr (L::Width == 8) {
        int i = 0;
        for (; i + 2 <= count; i += 2)
            TwoSteps<L, Direction, FirstLane::Unit, FirstLane::Unit>(
                block + offsets[i], c, s, block + offsets[i + 1], c, s, 8, tally);
        if (i < count)
            Step<L, Direction, FirstLane::Unit>(block + offsets[i], 8, c, s, tally);
    } else {
        for (int i = 0; i < count; ++i)
            QuarterTablePass<L, Direction>(block + offsets[i], 4, false, tally);
    }
}

// The pass of an n-point block; on the x87 unit alone where onX87 is set.
template <class L>
void Pass(TAsmComplex* block, int n, bool inverse, bool onX87, Tally& tally)
{
    if (!inverse) {
        if (n <= 512)
            QuarterTablePass<L, Forward>(block, n / 8, onX87, tally);
        else
            HalfTablePass<L, Forward>(block, n / 8, onX87, tally);
    } else {
        if (n <= 512)
            QuarterTablePass<L, Inverse>(block, n / 8, onX87, tally);
        else
            HalfTablePass<L, Inverse>(block, n / 8, onX87, tally);
    }
}

template <class L>
void PassesOf32(TAsmComplex* block, const int32_t* offsets, int count, bool inverse, Tally& tally)
{
    if (inverse)
        Passes32<L, Inverse>(block, offsets, count, tally);
    else
        Passes32<L, Forward>(block, offsets, count, tally);
}

} // namespace lane_passes
