#pragma once
// The four lanes of the AVX2 path for the kernels and passes of
// asm_lane_kernels.h and asm_lane_passes.h. A value of a kernel is evaluated
// once in double precision beside a bound of its magnitude, and its float
// rounding certified by a margin for the error of both evaluations; the
// values of a pass step share one margin (PassLanes). docs/vector-path.md
// gives the argument. Lane j of a pass step holds index k + LaneIndex[j]
// of the four indices k to k + 3, the order in which four complex floats
// widened to double come apart by unpacking.
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>

#define LANE_TARGET __attribute__((target("avx2")))
#include "asm_lane_kernels.h"
#include "asm_lane_passes.h"

namespace avx2 {

// Per lane, the double evaluation d of an x87 expression of float inputs and
// its magnitude t: the same expression with every input replaced by its
// absolute value and every subtraction by an addition.
struct Inexact {
    __m256d d;
    __m256d t;
};

// The same for an expression that only adds and subtracts float inputs,
// with g, the smallest absolute value of its nonzero inputs (infinite when
// there is none): the sum is exact when t is small enough beside g.
struct Bounded {
    __m256d d;
    __m256d t;
    __m256d g;
    LANE_TARGET operator Inexact() const { return {d, t}; }
};

LANE_TARGET inline Bounded operator+(const Bounded& a, const Bounded& b)
{
    return {_mm256_add_pd(a.d, b.d), _mm256_add_pd(a.t, b.t), _mm256_min_pd(a.g, b.g)};
}

LANE_TARGET inline Bounded operator-(const Bounded& a, const Bounded& b)
{
    return {_mm256_sub_pd(a.d, b.d), _mm256_add_pd(a.t, b.t), _mm256_min_pd(a.g, b.g)};
}

LANE_TARGET inline Inexact operator+(const Inexact& a, const Inexact& b)
{
    return {_mm256_add_pd(a.d, b.d), _mm256_add_pd(a.t, b.t)};
}

LANE_TARGET inline Inexact operator-(const Inexact& a, const Inexact& b)
{
    return {_mm256_sub_pd(a.d, b.d), _mm256_add_pd(a.t, b.t)};
}

// Multiplication by a factor that is positive in every lane, or zero.
LANE_TARGET inline Inexact operator*(__m256d factor, const Inexact& a)
{
    return {_mm256_mul_pd(factor, a.d), _mm256_mul_pd(factor, a.t)};
}

// Every expression of the kernels has at most five rounded operations on any
// path from its float inputs to its result, for which the margin 2^-49 t
// suffices (docs/vector-path.md, "The AVX2 path"). A sum of floats whose
// magnitude t is below 2^26 g is exact in double precision and in extended
// precision alike and needs no margin.
constexpr double MarginPerMagnitude = 0x1p-49;
constexpr double ExactSpan = 0x1p26;

// Rounds values to float and remembers the lanes it cannot certify.
class Certifier {
public:
    LANE_TARGET Certifier() : differ_(_mm_setzero_si128()), magnitudes_(_mm256_setzero_pd()) {}

    // The float that d rounds to, certified when d - margin and d + margin
    // round to the same bits and the magnitude is finite (an infinite or NaN
    // input makes it infinite or NaN, and so does an overflowed value used
    // again). A zero with a margin fails the test.
    LANE_TARGET __m128 Round(const Inexact& v)
    {
        return Round(v, _mm256_mul_pd(v.t, _mm256_set1_pd(MarginPerMagnitude)));
    }

    // An exact sum has the margin +0: d - (+0) is d itself, zeros with their
    // signs, and so is d + (+0) except for -0, which fails the test.
    LANE_TARGET __m128 Round(const Bounded& v)
    {
        const __m256d exact =
            _mm256_cmp_pd(v.t, _mm256_mul_pd(v.g, _mm256_set1_pd(ExactSpan)), _CMP_LT_OQ);
        return Round(Inexact(v), _mm256_andnot_pd(
                                     exact, _mm256_mul_pd(v.t, _mm256_set1_pd(MarginPerMagnitude))));
    }
    template <class V>
    LANE_TARGET __m128 RoundStored(const V& v) { return Round(v); }

    // Bit j set: lane j certified.
    LANE_TARGET int Certified() const
    {
        const __m128i same = _mm_cmpeq_epi32(differ_, _mm_setzero_si128());
        const __m256d finite = _mm256_cmp_pd(magnitudes_, _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ);
        return _mm_movemask_ps(_mm_castsi128_ps(same)) & _mm256_movemask_pd(finite);
    }
    LANE_TARGET int FailedLanes() const { return ~Certified() & 0xF; }

private:
    LANE_TARGET __m128 Round(const Inexact& v, __m256d margin)
    {
        const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(v.d, margin));
        const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(v.d, margin));
        differ_ = _mm_or_si128(differ_, _mm_xor_si128(_mm_castps_si128(low), _mm_castps_si128(high)));
        magnitudes_ = _mm256_add_pd(magnitudes_, v.t);
        return low;
    }

    // Nonzero in a lane whose ends rounded apart.
    __m128i differ_;
    // The sum of the lane's magnitudes: finite unless one of them is not.
    __m256d magnitudes_;
};

struct Lanes {
    using Float = __m128;
    using Double = __m256d;
    using Interleaved = __m256;
    using Value = Bounded;
    using Certifier = avx2::Certifier;
    using Cx = lane_kernels::Cx<Lanes>;
    static constexpr int Width = 4;
    static constexpr int LaneIndex[4] = {0, 2, 1, 3};
    // (1, 0) would make the sums of the unit twiddle's lane look inexact,
    // and could change the sign of a zero.
    static constexpr bool UnitLaneOwnForm = true;
    // A batch of four lanes costs less than two leaves on their own on the
    // x87 unit, and less than one in the software extended type.
#ifdef TORNEL_NATIVE_EXTENDED
    static constexpr int FewestLanes = 2;
#else
    static constexpr int FewestLanes = 1;
#endif
    static constexpr TKernel Single16 = FFT16, SingleInverse16 = IFFT16;
    alignas(64) static inline double Cos[lane_passes::TableEntries];
    alignas(64) static inline double Sin[lane_passes::TableEntries];

    LANE_TARGET static Double Widen(Float f) { return _mm256_cvtps_pd(f); }
    LANE_TARGET static Float Add(Float a, Float b) { return _mm_add_ps(a, b); }
    LANE_TARGET static Float Subtract(Float a, Float b) { return _mm_sub_ps(a, b); }
    LANE_TARGET static Double Broadcast(float x) { return _mm256_set1_pd(x); }
    LANE_TARGET static Double LoadTwiddles(const double* p) { return _mm256_load_pd(p); }

    // A float input: exact, its own magnitude, and the smallest nonzero
    // input of the sums it enters.
    LANE_TARGET static Value Exact(Double x)
    {
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
        const __m256d zero = _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ);
        return {x, magnitude, _mm256_blendv_pd(magnitude, _mm256_set1_pd(HUGE_VAL), zero)};
    }

    // A product of two floats: exact, but not a float, so no sum it enters
    // counts as exact.
    LANE_TARGET static Inexact Product(Double a, Double b)
    {
        const __m256d product = _mm256_mul_pd(a, b);
        return {product, _mm256_andnot_pd(_mm256_set1_pd(-0.0), product)};
    }

    // Lane 0 from special, the other lanes from general; a sum in lane 0 only
    // (g zero in the others).
    LANE_TARGET static Inexact FirstLaneFrom(const Inexact& special, const Inexact& general)
    {
        return {_mm256_blend_pd(general.d, special.d, 1), _mm256_blend_pd(general.t, special.t, 1)};
    }
    LANE_TARGET static Bounded FirstLaneFrom(const Bounded& special, const Inexact& general)
    {
        return {_mm256_blend_pd(general.d, special.d, 1), _mm256_blend_pd(general.t, special.t, 1),
                _mm256_blend_pd(_mm256_setzero_pd(), special.g, 1)};
    }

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

    // Float parts in lane order, stored as four consecutive complex values.
    LANE_TARGET static void StoreLanes(TAsmComplex* p, __m128 re, __m128 im)
    {
        const __m128d pairs02 = _mm_castps_pd(_mm_unpacklo_ps(re, im));
        const __m128d pairs13 = _mm_castps_pd(_mm_unpackhi_ps(re, im));
        _mm_storeu_pd(reinterpret_cast<double*>(p), _mm_unpacklo_pd(pairs02, pairs13));
        _mm_storeu_pd(reinterpret_cast<double*>(p + 2), _mm_unpackhi_pd(pairs02, pairs13));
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
    static void Pass(TAsmComplex* block, int n, bool inverse, VectorPathCounts& counts)
    {
        Avx2Pass(block, n, inverse, counts);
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

    LANE_TARGET static lane_passes::LaneParts<PassLanes> LoadLanes(const TAsmComplex* p)
    {
        const lane_passes::LaneParts<Lanes> parts = Lanes::LoadLanes(p);
        return {parts.re, parts.im};
    }
    LANE_TARGET static Value Exact(Double x) { return x; }
    LANE_TARGET static Value Product(Double a, Double b) { return _mm256_mul_pd(a, b); }
    LANE_TARGET static Value FirstLaneFrom(Value special, Value general)
    {
        return _mm256_blend_pd(general, special, 1);
    }

    // The margin 2^-49 S from the sum S of the absolute values of the eight
    // input parts; in the lane of the unit twiddle, where every stored value
    // is a sum of those parts, none when S is below 2^26 times the smallest
    // nonzero one (the sums are exact, docs/vector-path.md, Lemma 6).
    template <bool unitLane>
    LANE_TARGET static SharedMarginCertifier StepCertifier(const lane_passes::Quarters<PassLanes>& inputs)
    {
        const __m256d sign = _mm256_set1_pd(-0.0), infinity = _mm256_set1_pd(HUGE_VAL);
        __m256d sum = _mm256_setzero_pd(), smallest = infinity;
        for (int position = 0; position < 4; ++position) {
            for (__m256d part : {inputs[position].re, inputs[position].im}) {
                const __m256d magnitude = _mm256_andnot_pd(sign, part);
                sum = _mm256_add_pd(sum, magnitude);
                if constexpr (unitLane) {
                    const __m256d zero = _mm256_cmp_pd(part, _mm256_setzero_pd(), _CMP_EQ_OQ);
                    smallest = _mm256_min_pd(smallest, _mm256_blendv_pd(magnitude, infinity, zero));
                }
            }
        }
        __m256d margin = _mm256_mul_pd(sum, _mm256_set1_pd(MarginPerMagnitude));
        if constexpr (unitLane) {
            const __m256d exact =
                _mm256_cmp_pd(sum, _mm256_mul_pd(smallest, _mm256_set1_pd(ExactSpan)), _CMP_LT_OQ);
            margin = _mm256_andnot_pd(_mm256_blend_pd(_mm256_setzero_pd(), exact, 1), margin);
        }
        return {margin, sum};
    }
};

} // namespace avx2
