// The split-radix passes on AVX-512: eight consecutive indices k per step,
// one per lane, real and imaginary parts in separate vectors, each stored
// value evaluated as an interval that holds the x87 result (see
// asm_avx512_intervals.h). When both ends round to the same finite nonzero
// float, the x87 result rounds to it as well, float rounding being
// monotonic; otherwise the lane runs the x87 step again.
//
// Exact results (sums of floats, the unit twiddle) give lo = hi and certify
// even on a float midpoint; the width of an inexact result is the error
// double precision actually made there, not a bound for the worst case.
// docs/vector-path.md gives the whole argument.
#include "asm_passes_vector.h"

#include <cstddef>

#include "asm_avx512_intervals.h"
#include "asm_path.h"
#include "asm_split_steps.h"
#include "asm_tables.h"

using namespace split_step;
using namespace wide;

namespace {

// Lane j of a step holds index k + LaneIndex[j] of the eight indices k to
// k + 7: the order in which eight complex floats come out of two halves
// widened to double and unpacked into real and imaginary parts. Unpacking
// works within 128-bit lanes and costs far less than a permutation across
// the vector; the twiddle tables are kept in the same order, and a store
// undoes the order with unpacking too.
constexpr int LaneIndex[8] = {0, 4, 1, 5, 2, 6, 3, 7};

// Eight complex values in lane order, as doubles (exactly).
struct LaneParts {
    __m512d re;
    __m512d im;
};

WIDE_TARGET inline LaneParts LoadLanes(const TAsmComplex* p)
{
    const __m512d first = _mm512_cvtps_pd(_mm256_loadu_ps(&p[0].Re));
    const __m512d second = _mm512_cvtps_pd(_mm256_loadu_ps(&p[4].Re));
    return {_mm512_unpacklo_pd(first, second), _mm512_unpackhi_pd(first, second)};
}

// Float parts in lane order, stored as eight consecutive complex values.
WIDE_TARGET inline void StoreLanes(TAsmComplex* p, __m256 re, __m256 im)
{
    const __m256d pairs04 = _mm256_castps_pd(_mm256_unpacklo_ps(re, im));
    const __m256d pairs15 = _mm256_castps_pd(_mm256_unpackhi_ps(re, im));
    _mm256_storeu_pd(reinterpret_cast<double*>(p), _mm256_unpacklo_pd(pairs04, pairs15));
    _mm256_storeu_pd(reinterpret_cast<double*>(p + 4), _mm256_unpackhi_pd(pairs04, pairs15));
}

// The results of one step: x[k] and x[k+q] as they are stored, x[k+2q] and
// x[k+3q] (and for the inverse step all four) as float parts in lane order.
struct Results {
    __m512 sums[2];
    __m256 re[4];
    __m256 im[4];
};

// x[k], x[k+q], x[k+2q], x[k+3q] for the eight lanes.
struct Quarters {
    LaneParts at[4];
    const LaneParts& operator[](int position) const { return at[position]; }
};

WIDE_TARGET inline Quarters LoadQuarters(const TAsmComplex* x, std::ptrdiff_t q)
{
    return {{LoadLanes(x), LoadLanes(x + q), LoadLanes(x + 2 * q), LoadLanes(x + 3 * q)}};
}

// Lane 0 from special, the other lanes from general.
WIDE_TARGET inline Interval FirstLaneFrom(Interval special, Interval general)
{
    return {_mm512_mask_blend_pd(1, general.lo, special.lo),
            _mm512_mask_blend_pd(1, general.hi, special.hi)};
}

// The twiddles of eight lanes, in double (float values, exactly).
struct LaneTwiddles {
    __m512d c;
    __m512d s;
};

// Lane 0 of a step, where the x87 code may use a twiddle form of its own:
// the unit twiddle at k = 0, which the vector code evaluates as (1, 0) (the
// same intervals, and zeros never certify), and SqrtHalf alone at k = N/8
// of the half tables, which has an expression of its own.
enum class FirstLane { General, Unit, SqrtHalf };

struct Forward {
    static constexpr int FirstRounded = 2;

    template <class W>
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { ForwardSplitStep(x, q, w); }

    // ForwardSplitSums, then Twiddle::Rotate and RotateBack (or the
    // SqrtHalfTwiddle forms in lane 0). The sums of two floats are float
    // additions: a sum of two finite floats rounds to the same float from
    // extended precision as directly. Each twiddled result reads all eight
    // input parts with nonzero factors (0 times infinity is a NaN), so a
    // lane with an infinite or NaN input never certifies.
    template <FirstLane first>
    WIDE_TARGET static int Lanes(const TAsmComplex* x, std::ptrdiff_t q, LaneTwiddles w,
                                 Results& out)
    {
        out.sums[0] = _mm512_add_ps(_mm512_loadu_ps(&x[0].Re), _mm512_loadu_ps(&x[2 * q].Re));
        out.sums[1] = _mm512_add_ps(_mm512_loadu_ps(&x[q].Re), _mm512_loadu_ps(&x[3 * q].Re));
        const Quarters a = LoadQuarters(x, q);
        const Interval dRe = Exact(a[0].re) - Exact(a[2].re), dIm = Exact(a[0].im) - Exact(a[2].im);
        const Interval eRe = Exact(a[1].re) - Exact(a[3].re), eIm = Exact(a[1].im) - Exact(a[3].im);
        const Interval z1Re = dRe - eIm, z1Im = dIm + eRe;
        const Interval z3Re = dRe + eIm, z3Im = dIm - eRe;
        Interval o1Re = w.c * z1Re - w.s * z1Im, o1Im = w.s * z1Re + w.c * z1Im;
        Interval o3Re = w.c * z3Re + w.s * z3Im, o3Im = w.c * z3Im - w.s * z3Re;
        if constexpr (first == FirstLane::SqrtHalf) {
            const __m512d r = _mm512_set1_pd(SqrtHalf);
            o1Re = FirstLaneFrom(r * (z1Re - z1Im), o1Re);
            o1Im = FirstLaneFrom(r * (z1Re + z1Im), o1Im);
            o3Re = FirstLaneFrom(r * (z3Re + z3Im), o3Re);
            o3Im = FirstLaneFrom(r * (z3Im - z3Re), o3Im);
        }
        Certifier certifier;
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
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { InverseSplitStep(x, q, w); }

    // Twiddle::RotateBack of x[k+2q] and Rotate of x[k+3q] (products of two
    // floats, exact; the SqrtHalfTwiddle forms in lane 0), then
    // InverseCombine. Every input part reaches some result of the lane, so a
    // lane with an infinite or NaN input never certifies.
    template <FirstLane first>
    WIDE_TARGET static int Lanes(const TAsmComplex* x, std::ptrdiff_t q, LaneTwiddles w,
                                 Results& out)
    {
        const Quarters b = LoadQuarters(x, q);
        Interval t2Re = Product(w.c, b[2].re) + Product(w.s, b[2].im);
        Interval t2Im = Product(w.c, b[2].im) - Product(w.s, b[2].re);
        Interval t3Re = Product(w.c, b[3].re) - Product(w.s, b[3].im);
        Interval t3Im = Product(w.s, b[3].re) + Product(w.c, b[3].im);
        if constexpr (first == FirstLane::SqrtHalf) {
            const __m512d r = _mm512_set1_pd(SqrtHalf);
            t2Re = FirstLaneFrom(r * (Exact(b[2].re) + Exact(b[2].im)), t2Re);
            t2Im = FirstLaneFrom(r * (Exact(b[2].im) - Exact(b[2].re)), t2Im);
            t3Re = FirstLaneFrom(r * (Exact(b[3].re) - Exact(b[3].im)), t3Re);
            t3Im = FirstLaneFrom(r * (Exact(b[3].re) + Exact(b[3].im)), t3Im);
        }
        const Interval pRe = t2Re + t3Re, pIm = t2Im + t3Im;
        const Interval hRe = t2Im - t3Im, hIm = t3Re - t2Re;
        const Interval b0Re = Exact(b[0].re), b0Im = Exact(b[0].im);
        const Interval b1Re = Exact(b[1].re), b1Im = Exact(b[1].im);
        Certifier certifier;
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

// The twiddles of the wide passes, per size N = 32 to 16384, for every index
// k < N/4, each group of eight in lane order, as the x87 passes take them:
// (1, 0) at k = 0, the half tables' backward entries exchanged. The lane of
// k = N/8 of a half table takes the SqrtHalf form instead.
constexpr int WideTableEntries = 16384 / 4 * 2 - 8;
alignas(64) double WideCos[WideTableEntries];
alignas(64) double WideSin[WideTableEntries];

constexpr int WideTableOffset(int n) { return n / 4 - 8; }

// The twiddle of index k (1 to N/4 - 1) as the x87 passes take it from the
// table of N points.
TAsmComplex WideTwiddle(const TAsmComplex* table, int n, int k)
{
    const int q = n / 4, count = n / 8;
    if (n <= 512 || k < count)
        return table[k - 1];
    if (k == count)
        return {SqrtHalf, SqrtHalf};
    return {table[q - k - 1].Im, table[q - k - 1].Re};
}

template <int... Sizes>
void MakeWideTwiddles(std::integer_sequence<int, Sizes...>, const TAsmComplex* const (&tables)[sizeof...(Sizes)])
{
    const int sizes[] = {Sizes...};
    for (size_t i = 0; i < sizeof...(Sizes); ++i) {
        const int n = sizes[i];
        double* c = WideCos + WideTableOffset(n);
        double* s = WideSin + WideTableOffset(n);
        for (int k = 0; k < n / 4; ++k) {
            const int index = k - k % 8 + LaneIndex[k % 8];
            const TAsmComplex w = index == 0 ? TAsmComplex{1, 0} : WideTwiddle(tables[i], n, index);
            c[k] = w.Re;
            s[k] = w.Im;
        }
    }
}

using Tally = VectorPathCounts;

// The slow way out of a step: the x87 step on each failed lane's index, from
// the inputs saved before the step stored its results.
template <class Direction>
[[gnu::noinline, gnu::cold]] void FallBack(TAsmComplex* x, std::ptrdiff_t q,
                                           const TAsmComplex (&saved)[8][4], int failed,
                                           FirstLane first, const double* c, const double* s)
{
    for (int lane = 0; lane < 8; ++lane) {
        if (!(failed & (1 << lane)))
            continue;
        const int index = LaneIndex[lane];
        TAsmComplex values[4] = {saved[index][0], saved[index][1], saved[index][2], saved[index][3]};
        if (lane == 0 && first == FirstLane::Unit)
            Direction::Step(values, 1, UnitTwiddle{});
        else if (lane == 0 && first == FirstLane::SqrtHalf)
            Direction::Step(values, 1, SqrtHalfTwiddle{});
        else
            Direction::Step(values, 1, Twiddle{static_cast<float>(c[lane]), static_cast<float>(s[lane])});
        for (int position = 0; position < 4; ++position)
            x[index + position * q] = values[position];
    }
}

template <class Direction>
WIDE_TARGET inline void StoreResults(TAsmComplex* x, std::ptrdiff_t q, const Results& out)
{
    for (int position = 0; position < Direction::FirstRounded; ++position)
        _mm512_storeu_ps(&x[position * q].Re, out.sums[position]);
    for (int position = Direction::FirstRounded; position < 4; ++position)
        StoreLanes(x + position * q, out.re[position], out.im[position]);
}

// Indices k to k + 7 of a block with quarter length q, with the twiddles at
// c and s.
template <class Direction, FirstLane first = FirstLane::General>
[[gnu::always_inline]] WIDE_TARGET inline void Step(TAsmComplex* x, std::ptrdiff_t q,
                                                    const double* c, const double* s,
                             Tally& tally)
{
    Results out;
    const int failed = Direction::template Lanes<first>(
        x, q, {_mm512_load_pd(c), _mm512_load_pd(s)}, out);
    TAsmComplex saved[8][4];
    if (failed != 0) {
        for (int lane = 0; lane < 8; ++lane)
            for (int position = 0; position < 4; ++position)
                saved[lane][position] = x[lane + position * q];
    }
    StoreResults<Direction>(x, q, out);
    if (failed == 0) {
        tally.certified += 64;
        return;
    }
    FallBack<Direction>(x, q, saved, failed, first, c, s);
    const int lanes = __builtin_popcount(failed);
    tally.fallbacks += 8 * lanes;
    tally.certified += 8 * (8 - lanes);
}

// Two steps, at x with the twiddles at cx and sx and at y with those at cy
// and sy (of one block or of two blocks with the same quarter length q),
// each a long chain of dependent operations, which the compiler interleaves:
// the processor then has independent work at hand while the other chain
// waits for its results. A rare failing lane makes the two steps run again
// one by one; nothing has been stored before.
template <class Direction, FirstLane firstX, FirstLane firstY = FirstLane::General>
[[gnu::always_inline]] WIDE_TARGET inline void TwoSteps(TAsmComplex* x, const double* cx,
                                                        const double* sx, TAsmComplex* y,
                                                        const double* cy, const double* sy,
                                                        std::ptrdiff_t q, Tally& tally)
{
    Results out[2];
    const int failed =
        Direction::template Lanes<firstX>(x, q, {_mm512_load_pd(cx), _mm512_load_pd(sx)}, out[0]) |
        Direction::template Lanes<firstY>(y, q, {_mm512_load_pd(cy), _mm512_load_pd(sy)}, out[1]);
    if (failed != 0) {
        Step<Direction, firstX>(x, q, cx, sx, tally);
        Step<Direction, firstY>(y, q, cy, sy, tally);
        return;
    }
    StoreResults<Direction>(x, q, out[0]);
    StoreResults<Direction>(y, q, out[1]);
    tally.certified += 128;
}

// Indices k to end - 1 (a multiple of eight more), lane 0 of the first step
// in the given form, two steps at a time.
template <class Direction, FirstLane first>
WIDE_TARGET void Steps(TAsmComplex* block, std::ptrdiff_t q, std::ptrdiff_t k, std::ptrdiff_t end,
                       const double* c, const double* s, Tally& tally)
{
    if ((end - k) % 16 != 0) {
        Step<Direction, first>(block + k, q, c + k, s + k, tally);
        k += 8;
    } else {
        TwoSteps<Direction, first>(block + k, c + k, s + k, block + k + 8, c + k + 8, s + k + 8, q,
                                   tally);
        k += 16;
    }
    for (; k < end; k += 16)
        TwoSteps<Direction, FirstLane::General>(block + k, c + k, s + k, block + k + 8, c + k + 8,
                                                s + k + 8, q, tally);
}

template <class Direction>
WIDE_TARGET void QuarterTablePass(TAsmComplex* block, int count, Tally& tally)
{
    const std::ptrdiff_t q = 2 * count;
    const double* c = WideCos + WideTableOffset(8 * count);
    const double* s = WideSin + WideTableOffset(8 * count);
    Steps<Direction, FirstLane::Unit>(block, q, 0, q, c, s, tally);
}

template <class Direction>
WIDE_TARGET void HalfTablePass(TAsmComplex* block, int count, Tally& tally)
{
    const std::ptrdiff_t q = 2 * count;
    const double* c = WideCos + WideTableOffset(8 * count);
    const double* s = WideSin + WideTableOffset(8 * count);
    Steps<Direction, FirstLane::Unit>(block, q, 0, count, c, s, tally);
    Steps<Direction, FirstLane::SqrtHalf>(block, q, count, q, c, s, tally);
}

// A pass on its own, counted for the calling thread.
template <class Direction, bool half>
void CountedPass(TAsmComplex* block, int count)
{
    Tally tally;
    if (half)
        HalfTablePass<Direction>(block, count, tally);
    else
        QuarterTablePass<Direction>(block, count, tally);
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

} // namespace

void MakeWideTwiddleTables()
{
    MakeWideTwiddles(DriverSizes{}, {TwiddleTable<32>, TwiddleTable<64>, TwiddleTable<128>,
                                     TwiddleTable<256>, TwiddleTable<512>, TwiddleTable<1024>,
                                     TwiddleTable<2048>, TwiddleTable<4096>, TwiddleTable<8192>,
                                     TwiddleTable<16384>});
}

void SplitRadixFwdWide(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<Forward, false>(block, count);
}

void SplitRadixInvWide(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<Inverse, false>(block, count);
}

void SplitRadixFwdHalfWide(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<Forward, true>(block, count);
}

void SplitRadixInvHalfWide(TAsmComplex* block, const TAsmComplex*, int count)
{
    CountedPass<Inverse, true>(block, count);
}

// The one step of a pass of 32 points at each of the offsets, two passes at
// a time.
template <class Direction>
WIDE_TARGET void Passes32(TAsmComplex* block, const int32_t* offsets, int count, Tally& tally)
{
    const double* c = WideCos + WideTableOffset(32);
    const double* s = WideSin + WideTableOffset(32);
    int i = 0;
    for (; i + 2 <= count; i += 2)
        TwoSteps<Direction, FirstLane::Unit, FirstLane::Unit>(block + offsets[i], c, s,
                                                              block + offsets[i + 1], c, s, 8, tally);
    if (i < count)
        Step<Direction, FirstLane::Unit>(block + offsets[i], 8, c, s, tally);
}

void WidePasses32(TAsmComplex* block, const int32_t* offsets, int count, bool inverse,
                  VectorPathCounts& counts)
{
    if (inverse)
        Passes32<Inverse>(block, offsets, count, counts);
    else
        Passes32<Forward>(block, offsets, count, counts);
}

void WidePass(TAsmComplex* block, int n, bool inverse, VectorPathCounts& counts)
{
    if (!inverse) {
        if (n <= 512)
            QuarterTablePass<Forward>(block, n / 8, counts);
        else
            HalfTablePass<Forward>(block, n / 8, counts);
    } else {
        if (n <= 512)
            QuarterTablePass<Inverse>(block, n / 8, counts);
        else
            HalfTablePass<Inverse>(block, n / 8, counts);
    }
}
