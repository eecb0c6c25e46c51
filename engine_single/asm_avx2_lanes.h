#pragma once
// The four lanes of the AVX2 path for the kernels and passes of
// asm_lane_kernels.h and asm_lane_passes.h. A value is evaluated once in
// double precision, and its float rounding certified by a margin for the
// error of both evaluations, one margin per lane for all the values of a
// stage of a kernel (StageCertifier) or of a pass step (PassLanes).
// docs/vector-path.md gives the argument. Lane j of a pass step holds index
// k + LaneIndex[j] of the four indices k to k + 3, the order in which four
// complex floats widened to double come apart by unpacking.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#define LANE_TARGET __attribute__((target("avx2")))
#include "asm_lane_kernels.h"
#include "asm_lane_passes.h"

namespace avx2 {

// A margin of 2^-49 times the magnitude of an expression covers the error of
// both evaluations for up to six rounded operations on any path from its
// float inputs to its result; the kernels and passes have at most five. A sum
// of floats whose magnitude is below 2^26 times its smallest nonzero input is
// exact in double precision and in extended precision alike and needs no
// margin (docs/vector-path.md, "The AVX2 path").
constexpr double MarginPerMagnitude = 0x1p-49;
constexpr double ExactSpan = 0x1p26;

// N doubles per lane (a plain array: std::array of a vector type drops its
// alignment attribute).
template <size_t N>
struct Parts {
    __m256d at[N];
};

// The parts of complex values per lane, in any order.
template <class... C>
LANE_TARGET inline Parts<2 * sizeof...(C)> PartsOf(const C&... values)
{
    return {{values.re.d..., values.im.d...}};
}

template <size_t N>
LANE_TARGET inline Parts<N> Magnitudes(Parts<N> parts)
{
    for (__m256d& part : parts.at)
        part = _mm256_andnot_pd(_mm256_set1_pd(-0.0), part);
    return parts;
}

// Their sum, added in pairs, which keeps the chain of dependent additions short.
template <size_t N>
LANE_TARGET inline __m256d PairwiseSum(Parts<N> v)
{
    for (size_t count = N; count > 1; count = (count + 1) / 2) {
        for (size_t i = 0; i < count / 2; ++i)
            v.at[i] = _mm256_add_pd(v.at[2 * i], v.at[2 * i + 1]);
        if (count % 2 != 0)
            v.at[count / 2] = v.at[count - 1];
    }
    return v.at[0];
}

// At most the smallest nonzero one of the magnitudes (infinite where all are
// zero): the double just below each, from its bits less one, which turns a
// zero into a NaN, which the minimum passes over.
template <size_t N>
LANE_TARGET inline __m256d SmallestNonzero(const Parts<N>& magnitudes)
{
    __m256d smallest = _mm256_set1_pd(HUGE_VAL);
    for (const __m256d magnitude : magnitudes.at) {
        const __m256d below = _mm256_castsi256_pd(
            _mm256_sub_epi64(_mm256_castpd_si256(magnitude), _mm256_set1_epi64x(1)));
        smallest = _mm256_min_pd(below, smallest);
    }
    return smallest;
}

// A value of a kernel per lane, evaluated in double precision.
struct Evaluated {
    __m256d d;
};

LANE_TARGET inline Evaluated operator+(Evaluated a, Evaluated b) { return {_mm256_add_pd(a.d, b.d)}; }
LANE_TARGET inline Evaluated operator-(Evaluated a, Evaluated b) { return {_mm256_sub_pd(a.d, b.d)}; }
LANE_TARGET inline Evaluated operator*(__m256d factor, Evaluated a) { return {_mm256_mul_pd(factor, a.d)}; }

// Rounds the values of a kernel to float and remembers the lanes it cannot
// certify. The kernel names, before the values of each stage, the inputs of
// the stage (rounded floats): every value of the stage reads only those, with
// factors of at most 1, so the sum S of their absolute values bounds the
// magnitude of each, and 2^-49 S is a margin for all of them.
class StageCertifier {
public:
    LANE_TARGET StageCertifier()
        : margin_(_mm256_setzero_pd()), magnitudes_(_mm256_setzero_pd()), differ_(_mm_setzero_si128())
    {
    }

    template <class... C>
    LANE_TARGET void Inputs(const C&... inputs)
    {
        Begin(PairwiseSum(Magnitudes(PartsOf(inputs...))));
    }

    // The same for a stage whose values are sums and differences of its
    // inputs alone: exact, and certified without a margin, where S is below
    // 2^26 times the smallest nonzero input.
    template <class... C>
    LANE_TARGET void SumsOf(const C&... inputs)
    {
        const auto magnitudes = Magnitudes(PartsOf(inputs...));
        const __m256d sum = PairwiseSum(magnitudes);
        Begin(sum);
        const __m256d exact = _mm256_cmp_pd(
            sum, _mm256_mul_pd(SmallestNonzero(magnitudes), _mm256_set1_pd(ExactSpan)), _CMP_LT_OQ);
        margin_ = _mm256_andnot_pd(exact, margin_);
    }

    // The float that d rounds to, certified when d - margin and d + margin
    // round to the same bits. With no margin (an exact sum) that fails only
    // for -0, which d + 0 makes +0.
    LANE_TARGET __m128 Round(Evaluated v)
    {
        const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(v.d, margin_));
        const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(v.d, margin_));
        differ_ = _mm_or_si128(differ_, _mm_xor_si128(_mm_castps_si128(low), _mm_castps_si128(high)));
        return low;
    }
    LANE_TARGET __m128 RoundStored(Evaluated v) { return Round(v); }

    // Bit j set: lane j certified. Every stage's S must be finite: an
    // infinite or NaN input makes it infinite or NaN, and so does a value
    // that overflowed and is the input of a later stage.
    LANE_TARGET int Certified() const
    {
        const __m128i same = _mm_cmpeq_epi32(differ_, _mm_setzero_si128());
        const __m256d finite = _mm256_cmp_pd(magnitudes_, _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ);
        return _mm_movemask_ps(_mm_castsi128_ps(same)) & _mm256_movemask_pd(finite);
    }

private:
    LANE_TARGET void Begin(__m256d sum)
    {
        margin_ = _mm256_mul_pd(sum, _mm256_set1_pd(MarginPerMagnitude));
        magnitudes_ = _mm256_add_pd(magnitudes_, sum);
    }

    __m256d margin_;
    // The sum of the stages' S: finite unless one of them is not.
    __m256d magnitudes_;
    // Nonzero in a lane whose ends rounded apart.
    __m128i differ_;
};

struct Lanes {
    using Float = __m128;
    using Double = __m256d;
    using Interleaved = __m256;
    using Value = Evaluated;
    using Certifier = StageCertifier;
    using Cx = lane_kernels::Cx<Lanes>;
    static constexpr int Width = 4;
    static constexpr int LaneIndex[4] = {0, 2, 1, 3};
    // (1, 0) would make the sums of the unit twiddle's lane look inexact,
    // and could change the sign of a zero.
    static constexpr bool UnitLaneOwnForm = true;
    // A batch of four lanes costs more than two leaves on their own on the
    // x87 unit and less than three, and less than one in the software
    // extended type.
#ifdef TORNEL_NATIVE_EXTENDED
    static constexpr int FewestLanes = 3;
#else
    static constexpr int FewestLanes = 1;
#endif
    // The margins fail the rounding noise of real results in nearly every
    // value (see Transform).
    static constexpr bool RealResultsOnX87 = true;
    static constexpr TKernel Single16 = FFT16, SingleInverse16 = IFFT16;
    alignas(64) static inline double Cos[lane_passes::TableEntries];
    alignas(64) static inline double Sin[lane_passes::TableEntries];

    LANE_TARGET static Double Widen(Float f) { return _mm256_cvtps_pd(f); }
    LANE_TARGET static Float Add(Float a, Float b) { return _mm_add_ps(a, b); }
    LANE_TARGET static Float Subtract(Float a, Float b) { return _mm_sub_ps(a, b); }
    LANE_TARGET static Double Broadcast(float x) { return _mm256_set1_pd(x); }
    LANE_TARGET static Double LoadTwiddles(const double* p) { return _mm256_load_pd(p); }

    LANE_TARGET static Value Exact(Double x) { return {x}; }

    LANE_TARGET static Interleaved LoadInterleaved(const TAsmComplex* p) { return _mm256_loadu_ps(&p->Re); }
    LANE_TARGET static void StoreInterleaved(TAsmComplex* p, Interleaved v) { _mm256_storeu_ps(&p->Re, v); }
    LANE_TARGET static Interleaved AddInterleaved(Interleaved a, Interleaved b) { return _mm256_add_ps(a, b); }

    // Four complex values in lane order, as doubles (exactly).
    LANE_TARGET static lane_passes::LaneParts<Lanes> LoadLanes(const TAsmComplex* p)
    {
        const __m256d first = _mm256_cvtps_pd(_mm_loadu_ps(&p[0].Re));
        const __m256d second = _mm256_cvtps_pd(_mm_loadu_ps(&p[2].Re));
        return {_mm256_unpacklo_pd(first, second), _mm256_unpackhi_pd(first, second)};
    }

    // Float parts in lane order, stored as four consecutive complex values:
    // one permutation of the parts side by side puts them in memory order.
    LANE_TARGET static void StoreLanes(TAsmComplex* p, __m128 re, __m128 im)
    {
        const __m256 parts = _mm256_insertf128_ps(_mm256_castps128_ps256(re), im, 1);
        _mm256_storeu_ps(&p->Re, _mm256_permutevar8x32_ps(parts, _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7)));
    }

    // Positions 4 b to 4 b + 3 of the four leaves at the offsets, one lane each.
    // Rows of four complex values: interleaving the floats of two rows gives the
    // parts of positions 0 and 2 (low and high half) of those two leaves, and
    // interleaving pairs of those the four leaves' parts.
    LANE_TARGET static void LoadColumns(const TAsmComplex* block, const int32_t* offsets, int b, Cx* x)
    {
        __m256 rows[4];
        for (int j = 0; j < 4; ++j)
            rows[j] = _mm256_loadu_ps(&block[offsets[j] + 4 * b].Re);
        const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(rows[0], rows[1]));
        const __m256d t1 = _mm256_castps_pd(_mm256_unpackhi_ps(rows[0], rows[1]));
        const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(rows[2], rows[3]));
        const __m256d t3 = _mm256_castps_pd(_mm256_unpackhi_ps(rows[2], rows[3]));
        const __m256 re02 = _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2));
        const __m256 im02 = _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2));
        const __m256 re13 = _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3));
        const __m256 im13 = _mm256_castpd_ps(_mm256_unpackhi_pd(t1, t3));
        const __m128 re[4] = {_mm256_castps256_ps128(re02), _mm256_castps256_ps128(re13),
                              _mm256_extractf128_ps(re02, 1), _mm256_extractf128_ps(re13, 1)};
        const __m128 im[4] = {_mm256_castps256_ps128(im02), _mm256_castps256_ps128(im13),
                              _mm256_extractf128_ps(im02, 1), _mm256_extractf128_ps(im13, 1)};
        for (int i = 0; i < 4; ++i)
            x[i] = {{re[i], _mm256_cvtps_pd(re[i])}, {im[i], _mm256_cvtps_pd(im[i])}};
    }

    // The same positions back, for the leaves whose lane is set in lanes.
    LANE_TARGET static void StoreColumns(TAsmComplex* block, const int32_t* offsets, int b, int lanes,
                                         const Cx* x)
    {
        const __m256d re02 = _mm256_castps_pd(_mm256_set_m128(x[2].re.f, x[0].re.f));
        const __m256d im02 = _mm256_castps_pd(_mm256_set_m128(x[2].im.f, x[0].im.f));
        const __m256d re13 = _mm256_castps_pd(_mm256_set_m128(x[3].re.f, x[1].re.f));
        const __m256d im13 = _mm256_castps_pd(_mm256_set_m128(x[3].im.f, x[1].im.f));
        const __m256 t0 = _mm256_castpd_ps(_mm256_unpacklo_pd(re02, im02));
        const __m256 t2 = _mm256_castpd_ps(_mm256_unpackhi_pd(re02, im02));
        const __m256 t1 = _mm256_castpd_ps(_mm256_unpacklo_pd(re13, im13));
        const __m256 t3 = _mm256_castpd_ps(_mm256_unpackhi_pd(re13, im13));
        const __m256 rows[4] = {_mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0)),
                                _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1)),
                                _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(2, 0, 2, 0)),
                                _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 1, 3, 1))};
        for (int j = 0; j < 4; ++j)
            if (lanes & (1 << j))
                _mm256_storeu_ps(&block[offsets[j] + 4 * b].Re, rows[j]);
    }
    static void Pass(TAsmComplex* block, int n, bool inverse, bool onX87, VectorPathCounts& counts)
    {
        Avx2Pass(block, n, inverse, onX87, counts);
    }
    static void Passes32(TAsmComplex* block, const int32_t* offsets, int count, bool inverse,
                         VectorPathCounts& counts)
    {
        Avx2Passes32(block, offsets, count, inverse, counts);
    }
};

// The certifier of a pass step: every value the step stores reads at most
// the eight parts of the lane's four inputs, with factors of at most 1, so
// the sum of their absolute values bounds its magnitude and gives one margin
// for all of them. The values are then evaluated once, without magnitudes of
// their own.
class SharedMarginCertifier {
public:
    LANE_TARGET SharedMarginCertifier(__m256d margin, __m256d magnitude)
        : margin_(margin), magnitude_(magnitude), differ_(_mm_setzero_si128())
    {
    }

    LANE_TARGET __m128 RoundStored(__m256d d)
    {
        const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(d, margin_));
        const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(d, margin_));
        differ_ = _mm_or_si128(differ_, _mm_xor_si128(_mm_castps_si128(low), _mm_castps_si128(high)));
        return low;
    }

    LANE_TARGET int FailedLanes() const
    {
        const __m128i same = _mm_cmpeq_epi32(differ_, _mm_setzero_si128());
        const __m256d finite = _mm256_cmp_pd(magnitude_, _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ);
        return ~(_mm_movemask_ps(_mm_castsi128_ps(same)) & _mm256_movemask_pd(finite)) & 0xF;
    }

private:
    __m256d margin_;
    // The bound of the magnitudes: finite unless an input is not.
    __m256d magnitude_;
    __m128i differ_;
};

// The four lanes of the passes: values as plain double vectors, certified by
// the margin of their step (SharedMarginCertifier).
struct PassLanes : Lanes {
    using Value = __m256d;
    using Certifier = SharedMarginCertifier;

    LANE_TARGET static Value Exact(Double x) { return x; }
    LANE_TARGET static Value Product(Double a, Double b) { return _mm256_mul_pd(a, b); }
    // Lane 0 from special, the other lanes from general.
    LANE_TARGET static Value FirstLaneFrom(Value special, Value general)
    {
        return _mm256_blend_pd(general, special, 1);
    }

    LANE_TARGET static lane_passes::LaneParts<PassLanes> LoadLanes(const TAsmComplex* p)
    {
        const lane_passes::LaneParts<Lanes> parts = Lanes::LoadLanes(p);
        return {parts.re, parts.im};
    }
    // The margin 2^-49 S from the sum S of the absolute values of the eight
    // input parts; in the lane of the unit twiddle, where every stored value
    // is a sum of those parts, none when S is below 2^26 times the smallest
    // nonzero one (the sums are exact, docs/vector-path.md, Lemma 6).
    template <bool unitLane>
    LANE_TARGET static SharedMarginCertifier StepCertifier(const lane_passes::Quarters<PassLanes>& inputs)
    {
        const Parts<8> magnitudes = Magnitudes(Parts<8>{{inputs[0].re, inputs[0].im, inputs[1].re,
                                                         inputs[1].im, inputs[2].re, inputs[2].im,
                                                         inputs[3].re, inputs[3].im}});
        const __m256d sum = PairwiseSum(magnitudes);
        __m256d margin = _mm256_mul_pd(sum, _mm256_set1_pd(MarginPerMagnitude));
        if constexpr (unitLane) {
            const __m256d exact = _mm256_cmp_pd(
                sum, _mm256_mul_pd(SmallestNonzero(magnitudes), _mm256_set1_pd(ExactSpan)), _CMP_LT_OQ);
            margin = _mm256_andnot_pd(_mm256_blend_pd(_mm256_setzero_pd(), exact, 1), margin);
        }
        return {margin, sum};
    }
};

} // namespace avx2
