// The split-radix passes on AVX2. Each step takes four consecutive indices k,
// one per lane, and evaluates in double precision the very expressions, in
// the very grouping, that the x87 passes evaluate in extended precision. A
// lane's eight results are stored only when the certificate below shows that
// each rounds to the float the x87 evaluation stores; otherwise that index is
// evaluated again by the x87 step. docs/vector-path.md gives the argument.
//
// Certificate. Let T be a bound on the sum of the magnitudes of the terms of
// a result (the inputs it combines, each times a twiddle of magnitude at most
// 1). Each formula here has at most four rounded operations on any path from
// an input to the result (products of two floats are exact in both formats),
// so the double result D and the x87 result X both lie within 4u T (u = 2^-53,
// 2^-64) of the exact value, and |D - X| <= E ~ 2^-51 T. With the margin
// M = 2^-48 T >= 2E + 2^-50 |D|, if D - M and D + M, each rounded to double,
// round to floats with the same bits, then no float rounding boundary
// (midpoint between floats, the overflow threshold, zero) lies within E of D,
// and X rounds to those same bits. Inputs that are infinite or NaN make T non-
// finite and always fall back.
#include "asm_passes_vector.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "asm_split_steps.h"

using namespace split_step;

#define VECTOR_TARGET __attribute__((target("avx2")))

namespace {

constexpr double MarginPerMagnitude = 0x1p-48;

struct Lanes {
    __m256d re;
    __m256d im;
};

// Four consecutive complex values, real and imaginary parts apart.
VECTOR_TARGET inline void LoadFloats(const TAsmComplex* p, __m128& re, __m128& im)
{
    const __m128 low = _mm_loadu_ps(&p[0].Re), high = _mm_loadu_ps(&p[2].Re);
    re = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    im = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

VECTOR_TARGET inline Lanes Load(const TAsmComplex* p)
{
    __m128 re, im;
    LoadFloats(p, re, im);
    return {_mm256_cvtps_pd(re), _mm256_cvtps_pd(im)};
}

VECTOR_TARGET inline __m256d Abs(__m256d v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }

VECTOR_TARGET inline __m256d Margin(__m256d magnitude)
{
    return _mm256_mul_pd(magnitude, _mm256_set1_pd(MarginPerMagnitude));
}

// The results of one step: for the four positions x[k], x[k+q], x[k+2q],
// x[k+3q], the rounded real and imaginary parts of the four lanes.
struct Rounded {
    __m128 re[4];
    __m128 im[4];
};

// Rounds lanes to float and remembers the lanes whose rounding is not
// certified.
class Certifier {
public:
    VECTOR_TARGET Certifier() : differ_(_mm_setzero_si128()), finite_(0xF) {}

    // d rounded to float, certified when d - margin and d + margin round to
    // the same bits.
    VECTOR_TARGET __m128 Round(__m256d d, __m256d margin)
    {
        const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(d, margin));
        const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(d, margin));
        differ_ = _mm_or_si128(differ_, _mm_xor_si128(_mm_castps_si128(low),
                                                      _mm_castps_si128(high)));
        return low;
    }

    // Lanes whose magnitude bound is infinite or NaN are not certified.
    VECTOR_TARGET void RequireFinite(__m256d magnitude)
    {
        const __m256d finite =
            _mm256_cmp_pd(magnitude, _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ);
        finite_ &= _mm256_movemask_pd(finite);
    }

    // Bit j set: lane j is not certified.
    VECTOR_TARGET int FailedLanes() const
    {
        const __m128i same = _mm_cmpeq_epi32(differ_, _mm_setzero_si128());
        return (_mm_movemask_ps(_mm_castsi128_ps(same)) & finite_) ^ 0xF;
    }

private:
    __m128i differ_;
    int finite_;
};

struct Forward {
    template <class W>
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { ForwardSplitStep(x, q, w); }

    // ForwardSplitSums, then Twiddle::Rotate and RotateBack. A sum of two
    // finite floats rounds to the same float from double as from extended
    // precision: either it is exact in double, or the smaller term is below
    // 2^-28 of the larger and the sum lies far from any float midpoint. The
    // twiddled results take all eight input parts.
    VECTOR_TARGET static int Lanes4(const TAsmComplex* x, std::ptrdiff_t q, __m256d c, __m256d s,
                                    Rounded& out)
    {
        const Lanes a0 = Load(x), a1 = Load(x + q), a2 = Load(x + 2 * q), a3 = Load(x + 3 * q);
        const __m256d dRe = _mm256_sub_pd(a0.re, a2.re), dIm = _mm256_sub_pd(a0.im, a2.im);
        const __m256d eRe = _mm256_sub_pd(a1.re, a3.re), eIm = _mm256_sub_pd(a1.im, a3.im);
        const __m256d s0Re = _mm256_add_pd(a0.re, a2.re), s0Im = _mm256_add_pd(a0.im, a2.im);
        const __m256d s1Re = _mm256_add_pd(a1.re, a3.re), s1Im = _mm256_add_pd(a1.im, a3.im);
        const __m256d z1Re = _mm256_sub_pd(dRe, eIm), z1Im = _mm256_add_pd(dIm, eRe);
        const __m256d z3Re = _mm256_add_pd(dRe, eIm), z3Im = _mm256_sub_pd(dIm, eRe);
        const __m256d o1Re = _mm256_sub_pd(_mm256_mul_pd(c, z1Re), _mm256_mul_pd(s, z1Im));
        const __m256d o1Im = _mm256_add_pd(_mm256_mul_pd(s, z1Re), _mm256_mul_pd(c, z1Im));
        const __m256d o3Re = _mm256_add_pd(_mm256_mul_pd(c, z3Re), _mm256_mul_pd(s, z3Im));
        const __m256d o3Im = _mm256_sub_pd(_mm256_mul_pd(c, z3Im), _mm256_mul_pd(s, z3Re));

        const __m256d magnitude = _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(Abs(a0.re), Abs(a0.im)), _mm256_add_pd(Abs(a1.re), Abs(a1.im))),
            _mm256_add_pd(_mm256_add_pd(Abs(a2.re), Abs(a2.im)), _mm256_add_pd(Abs(a3.re), Abs(a3.im))));
        const __m256d margin = Margin(magnitude);
        Certifier certifier;
        certifier.RequireFinite(magnitude);
        out.re[0] = _mm256_cvtpd_ps(s0Re);
        out.im[0] = _mm256_cvtpd_ps(s0Im);
        out.re[1] = _mm256_cvtpd_ps(s1Re);
        out.im[1] = _mm256_cvtpd_ps(s1Im);
        out.re[2] = certifier.Round(o1Re, margin);
        out.im[2] = certifier.Round(o1Im, margin);
        out.re[3] = certifier.Round(o3Re, margin);
        out.im[3] = certifier.Round(o3Im, margin);
        return certifier.FailedLanes();
    }
};

struct Inverse {
    template <class W>
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { InverseSplitStep(x, q, w); }

    // Twiddle::RotateBack of x[k+2q] and Rotate of x[k+3q] (products of two
    // floats, exact), then InverseCombine. A result combines one part of
    // x[k] or x[k+q] with all four parts of x[k+2q] and x[k+3q].
    VECTOR_TARGET static int Lanes4(const TAsmComplex* x, std::ptrdiff_t q, __m256d c, __m256d s,
                                    Rounded& out)
    {
        const Lanes b0 = Load(x), b1 = Load(x + q), b2 = Load(x + 2 * q), b3 = Load(x + 3 * q);
        const __m256d t2Re = _mm256_add_pd(_mm256_mul_pd(c, b2.re), _mm256_mul_pd(s, b2.im));
        const __m256d t2Im = _mm256_sub_pd(_mm256_mul_pd(c, b2.im), _mm256_mul_pd(s, b2.re));
        const __m256d t3Re = _mm256_sub_pd(_mm256_mul_pd(c, b3.re), _mm256_mul_pd(s, b3.im));
        const __m256d t3Im = _mm256_add_pd(_mm256_mul_pd(s, b3.re), _mm256_mul_pd(c, b3.im));
        const __m256d pRe = _mm256_add_pd(t2Re, t3Re), pIm = _mm256_add_pd(t2Im, t3Im);
        const __m256d hRe = _mm256_sub_pd(t2Im, t3Im), hIm = _mm256_sub_pd(t3Re, t2Re);

        const __m256d odd = _mm256_add_pd(_mm256_add_pd(Abs(b2.re), Abs(b2.im)),
                                          _mm256_add_pd(Abs(b3.re), Abs(b3.im)));
        const __m256d margin0Re = Margin(_mm256_add_pd(Abs(b0.re), odd));
        const __m256d margin0Im = Margin(_mm256_add_pd(Abs(b0.im), odd));
        const __m256d margin1Re = Margin(_mm256_add_pd(Abs(b1.re), odd));
        const __m256d margin1Im = Margin(_mm256_add_pd(Abs(b1.im), odd));
        Certifier certifier;
        certifier.RequireFinite(_mm256_add_pd(_mm256_add_pd(margin0Re, margin0Im),
                                              _mm256_add_pd(margin1Re, margin1Im)));
        out.re[0] = certifier.Round(_mm256_add_pd(b0.re, pRe), margin0Re);
        out.im[0] = certifier.Round(_mm256_add_pd(b0.im, pIm), margin0Im);
        out.re[2] = certifier.Round(_mm256_sub_pd(b0.re, pRe), margin0Re);
        out.im[2] = certifier.Round(_mm256_sub_pd(b0.im, pIm), margin0Im);
        out.re[1] = certifier.Round(_mm256_add_pd(b1.re, hRe), margin1Re);
        out.im[1] = certifier.Round(_mm256_add_pd(b1.im, hIm), margin1Im);
        out.re[3] = certifier.Round(_mm256_sub_pd(b1.re, hRe), margin1Re);
        out.im[3] = certifier.Round(_mm256_sub_pd(b1.im, hIm), margin1Im);
        return certifier.FailedLanes();
    }
};

VECTOR_TARGET inline void Store(TAsmComplex* p, __m128 re, __m128 im)
{
    _mm_storeu_ps(&p[0].Re, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(&p[2].Re, _mm_unpackhi_ps(re, im));
}

struct Tally {
    uint64_t certified = 0;
    uint64_t fallbacks = 0;
};

// The slow way out of a step: the certified lanes store their results, the
// others run the x87 step on their own index, whose inputs no lane has
// overwritten.
template <class Direction>
void StoreOrFallBack(TAsmComplex* x, std::ptrdiff_t q, const float (&c)[4], const float (&s)[4],
                     const float (&re)[4][4], const float (&im)[4][4], int failed, Tally& tally)
{
    for (int lane = 0; lane < 4; ++lane) {
        if (failed & (1 << lane)) {
            Direction::Step(x + lane, q, Twiddle{c[lane], s[lane]});
            tally.fallbacks += 8;
        } else {
            for (int position = 0; position < 4; ++position)
                x[lane + position * q] = {re[position][lane], im[position][lane]};
            tally.certified += 8;
        }
    }
}

// Indices first, first + 4, ... up to end, four at a time. Index k takes
// entry k - 1 of the table, or with backwards entry q - k - 1 with cosine and
// sine exchanged.
template <class Direction>
VECTOR_TARGET void Steps(TAsmComplex* block, std::ptrdiff_t q, std::ptrdiff_t first,
                         std::ptrdiff_t end, const TAsmComplex* table, bool backwards, Tally& tally)
{
    for (std::ptrdiff_t k = first; k < end; k += 4) {
        __m128 c, s;
        if (!backwards) {
            LoadFloats(table + k - 1, c, s);
        } else {
            LoadFloats(table + q - k - 4, s, c);
            c = _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 1, 2, 3));
            s = _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 1, 2, 3));
        }
        Rounded out;
        TAsmComplex* x = block + k;
        const int failed =
            Direction::Lanes4(x, q, _mm256_cvtps_pd(c), _mm256_cvtps_pd(s), out);
        if (failed == 0) {
            for (int position = 0; position < 4; ++position)
                Store(x + position * q, out.re[position], out.im[position]);
            tally.certified += 32;
        } else {
            float cs[4], ss[4], re[4][4], im[4][4];
            _mm_storeu_ps(cs, c);
            _mm_storeu_ps(ss, s);
            for (int position = 0; position < 4; ++position) {
                _mm_storeu_ps(re[position], out.re[position]);
                _mm_storeu_ps(im[position], out.im[position]);
            }
            StoreOrFallBack<Direction>(x, q, cs, ss, re, im, failed, tally);
        }
    }
}

// The indices whose twiddle has a form of its own (1, or SqrtHalf alone) and
// the few that do not fill a vector run the x87 step.
template <class Direction>
void QuarterTablePass(TAsmComplex* block, const TAsmComplex* table, int count)
{
    const std::ptrdiff_t q = 2 * count;
    Direction::Step(block, q, UnitTwiddle{});
    for (std::ptrdiff_t k = 1; k < 4; ++k)
        Direction::Step(block + k, q, Twiddle{table[k - 1].Re, table[k - 1].Im});
    Tally tally;
    Steps<Direction>(block, q, 4, q, table, false, tally);
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

template <class Direction>
void HalfTablePass(TAsmComplex* block, const TAsmComplex* table, int count)
{
    const std::ptrdiff_t q = 2 * count;
    Direction::Step(block, q, UnitTwiddle{});
    for (std::ptrdiff_t k = 1; k < 4; ++k)
        Direction::Step(block + k, q, Twiddle{table[k - 1].Re, table[k - 1].Im});
    Tally tally;
    Steps<Direction>(block, q, 4, count, table, false, tally);
    Direction::Step(block + count, q, SqrtHalfTwiddle{});
    for (std::ptrdiff_t k = count + 1; k < count + 4; ++k)
        Direction::Step(block + k, q, Twiddle{table[q - k - 1].Im, table[q - k - 1].Re});
    Steps<Direction>(block, q, count + 4, q, table, true, tally);
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

} // namespace

void SplitRadixFwdVector(TAsmComplex* block, const TAsmComplex* table, int count)
{
    QuarterTablePass<Forward>(block, table, count);
}

void SplitRadixInvVector(TAsmComplex* block, const TAsmComplex* table, int count)
{
    QuarterTablePass<Inverse>(block, table, count);
}

void SplitRadixFwdHalfVector(TAsmComplex* block, const TAsmComplex* table, int count)
{
    HalfTablePass<Forward>(block, table, count);
}

void SplitRadixInvHalfVector(TAsmComplex* block, const TAsmComplex* table, int count)
{
    HalfTablePass<Inverse>(block, table, count);
}
