// The split-radix passes and the 16-point kernels' split step on AVX2. Each
// step takes four consecutive indices k, one per lane, and evaluates in double
// precision the very expressions, in the very grouping, that the x87 code
// evaluates in extended precision. A lane's eight results are stored only
// when the certificate below shows that each rounds to the float the x87
// evaluation stores; otherwise that index runs the x87 step again.
// docs/vector-path.md gives the whole argument.
//
// Certificate. Let T be the sum of the magnitudes of the terms of a result
// (each input times its twiddle factor). Each formula here has at most four
// rounded operations on any path from an input to the result (products of
// two floats are exact in both formats), so the double result D and the x87
// result X both lie within 4u T (u = 2^-53, 2^-64) of the exact value, and
// |D - X| <= E < 1.0005 * 2^-51 T. With the margin M = 2^-49 T, which exceeds
// 2E + 2^-52 (|D| + E), if D - M and D + M, each rounded to double, round to
// floats with the same bits, then no float rounding boundary (a midpoint
// between floats, the overflow threshold, zero) lies within E of D, and X
// rounds to those same bits. Inputs that are infinite or NaN always fall back.
#include "asm_passes_vector.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "asm_kernels.h"
#include "asm_split_steps.h"

using namespace split_step;

#define VECTOR_TARGET __attribute__((target("avx2")))

namespace {

constexpr double MarginPerMagnitude = 0x1p-49;

// A margin above zero for lanes whose twiddle has a form of its own in the
// x87 code (the unit twiddle, whose zero results may differ in sign when
// taken as (1, 0); SqrtHalf alone): such a lane never certifies a zero.
constexpr double ZeroSignMargin = 0x1p-900;

struct Lanes {
    __m128 reFloat;
    __m128 imFloat;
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
    Lanes lanes;
    LoadFloats(p, lanes.reFloat, lanes.imFloat);
    lanes.re = _mm256_cvtps_pd(lanes.reFloat);
    lanes.im = _mm256_cvtps_pd(lanes.imFloat);
    return lanes;
}

VECTOR_TARGET inline void Store(TAsmComplex* p, __m128 re, __m128 im)
{
    _mm_storeu_ps(&p[0].Re, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(&p[2].Re, _mm_unpackhi_ps(re, im));
}

VECTOR_TARGET inline __m256d Abs(__m256d v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }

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

// A lane mask: every bit set.
constexpr double AllBits = __builtin_bit_cast(double, ~uint64_t{0});

// The twiddle forms of the x87 code (asm_split_steps.h).
enum class Form : uint8_t { General, Unit, SqrtHalf };

// One twiddle per lane, with the floor added to the lane's magnitude bound
// and, where some lane has a special form, the forms of the four lanes and
// the mask of the unit lanes.
struct LaneTwiddles {
    __m128 c;
    __m128 s;
    __m256d floor;
    const Form* forms;
    __m256d unitLanes;
};

// The unit lanes store sums of two to four floats, which often fall exactly
// on a float midpoint. Where the nonzero inputs of a lane span at most 27
// binary orders of magnitude, those sums and their partial sums need at most
// 53 bits: the double and the x87 evaluations are both exact and equal, and
// such a lane needs no margin beyond the floor (which still refuses zeros).
VECTOR_TARGET inline __m256d ExactUnitLanes(const Lanes (&inputs)[4], const LaneTwiddles& w)
{
    const __m128i exponentField = _mm_set1_epi32(0x7F800000), magnitudeBits = _mm_set1_epi32(0x7FFFFFFF);
    __m128i highest = _mm_setzero_si128(), lowest = exponentField;
    for (const Lanes& input : inputs) {
        for (__m128 part : {input.reFloat, input.imFloat}) {
            const __m128i bits = _mm_castps_si128(part);
            const __m128i exponent = _mm_and_si128(bits, exponentField);
            const __m128i zero = _mm_cmpeq_epi32(_mm_and_si128(bits, magnitudeBits), _mm_setzero_si128());
            highest = _mm_max_epi32(highest, exponent);
            lowest = _mm_min_epi32(lowest, _mm_blendv_epi8(exponent, exponentField, zero));
        }
    }
    const __m128i narrow = _mm_cmpgt_epi32(_mm_set1_epi32(28 << 23), _mm_sub_epi32(highest, lowest));
    return _mm256_and_pd(w.unitLanes, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(narrow)));
}

// The margins of a step's results for their magnitudes: 2^-49 times each,
// except that the exact unit lanes get none, and plus the floor. The
// magnitudes are computed once for all lanes, the forms checked once a step.
class Margins {
public:
    VECTOR_TARGET Margins(const Lanes (&inputs)[4], const LaneTwiddles& w)
        : special_(w.forms != nullptr)
    {
        if (special_) {
            exact_ = ExactUnitLanes(inputs, w);
            floor_ = w.floor;
        }
    }

    VECTOR_TARGET __m256d operator()(__m256d magnitude) const
    {
        if (special_)
            magnitude = _mm256_add_pd(_mm256_andnot_pd(exact_, magnitude), floor_);
        return _mm256_mul_pd(magnitude, _mm256_set1_pd(MarginPerMagnitude));
    }

private:
    bool special_;
    __m256d exact_ = _mm256_setzero_pd();
    __m256d floor_ = _mm256_setzero_pd();
};

struct Forward {
    template <class W>
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { ForwardSplitStep(x, q, w); }

    // ForwardSplitSums, then Twiddle::Rotate and RotateBack. A sum of two
    // finite floats rounds to the same float from extended precision as
    // directly, so the sums are float additions. The twiddled results take
    // all eight input parts.
    VECTOR_TARGET static int Lanes4(const TAsmComplex* x, std::ptrdiff_t q, const LaneTwiddles& w,
                                    Rounded& out)
    {
        const Lanes a[4] = {Load(x), Load(x + q), Load(x + 2 * q), Load(x + 3 * q)};
        const Lanes &a0 = a[0], &a1 = a[1], &a2 = a[2], &a3 = a[3];
        const __m256d c = _mm256_cvtps_pd(w.c), s = _mm256_cvtps_pd(w.s);
        out.re[0] = _mm_add_ps(a0.reFloat, a2.reFloat);
        out.im[0] = _mm_add_ps(a0.imFloat, a2.imFloat);
        out.re[1] = _mm_add_ps(a1.reFloat, a3.reFloat);
        out.im[1] = _mm_add_ps(a1.imFloat, a3.imFloat);
        const __m256d dRe = _mm256_sub_pd(a0.re, a2.re), dIm = _mm256_sub_pd(a0.im, a2.im);
        const __m256d eRe = _mm256_sub_pd(a1.re, a3.re), eIm = _mm256_sub_pd(a1.im, a3.im);
        const __m256d z1Re = _mm256_sub_pd(dRe, eIm), z1Im = _mm256_add_pd(dIm, eRe);
        const __m256d z3Re = _mm256_add_pd(dRe, eIm), z3Im = _mm256_sub_pd(dIm, eRe);
        const __m256d o1Re = _mm256_sub_pd(_mm256_mul_pd(c, z1Re), _mm256_mul_pd(s, z1Im));
        const __m256d o1Im = _mm256_add_pd(_mm256_mul_pd(s, z1Re), _mm256_mul_pd(c, z1Im));
        const __m256d o3Re = _mm256_add_pd(_mm256_mul_pd(c, z3Re), _mm256_mul_pd(s, z3Im));
        const __m256d o3Im = _mm256_sub_pd(_mm256_mul_pd(c, z3Im), _mm256_mul_pd(s, z3Re));

        // The parts that z1.re and z3.re combine, and those of z1.im and z3.im.
        const __m256d real = _mm256_add_pd(_mm256_add_pd(Abs(a0.re), Abs(a2.re)),
                                           _mm256_add_pd(Abs(a1.im), Abs(a3.im)));
        const __m256d imaginary = _mm256_add_pd(_mm256_add_pd(Abs(a0.im), Abs(a2.im)),
                                                _mm256_add_pd(Abs(a1.re), Abs(a3.re)));
        const Margins margin(a, w);
        const __m256d marginRe =
            margin(_mm256_add_pd(_mm256_mul_pd(c, real), _mm256_mul_pd(s, imaginary)));
        const __m256d marginIm =
            margin(_mm256_add_pd(_mm256_mul_pd(s, real), _mm256_mul_pd(c, imaginary)));
        Certifier certifier;
        certifier.RequireFinite(_mm256_add_pd(real, imaginary));
        out.re[2] = certifier.Round(o1Re, marginRe);
        out.im[2] = certifier.Round(o1Im, marginIm);
        out.re[3] = certifier.Round(o3Re, marginRe);
        out.im[3] = certifier.Round(o3Im, marginIm);
        return certifier.FailedLanes();
    }
};

struct Inverse {
    template <class W>
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { InverseSplitStep(x, q, w); }

    // Twiddle::RotateBack of x[k+2q] and Rotate of x[k+3q] (products of two
    // floats, exact), then InverseCombine. A result combines one part of
    // x[k] or x[k+q] with all four parts of x[k+2q] and x[k+3q].
    VECTOR_TARGET static int Lanes4(const TAsmComplex* x, std::ptrdiff_t q, const LaneTwiddles& w,
                                    Rounded& out)
    {
        const Lanes b[4] = {Load(x), Load(x + q), Load(x + 2 * q), Load(x + 3 * q)};
        const Lanes &b0 = b[0], &b1 = b[1], &b2 = b[2], &b3 = b[3];
        const __m256d c = _mm256_cvtps_pd(w.c), s = _mm256_cvtps_pd(w.s);
        const __m256d t2Re = _mm256_add_pd(_mm256_mul_pd(c, b2.re), _mm256_mul_pd(s, b2.im));
        const __m256d t2Im = _mm256_sub_pd(_mm256_mul_pd(c, b2.im), _mm256_mul_pd(s, b2.re));
        const __m256d t3Re = _mm256_sub_pd(_mm256_mul_pd(c, b3.re), _mm256_mul_pd(s, b3.im));
        const __m256d t3Im = _mm256_add_pd(_mm256_mul_pd(s, b3.re), _mm256_mul_pd(c, b3.im));
        const __m256d pRe = _mm256_add_pd(t2Re, t3Re), pIm = _mm256_add_pd(t2Im, t3Im);
        const __m256d hRe = _mm256_sub_pd(t2Im, t3Im), hIm = _mm256_sub_pd(t3Re, t2Re);

        // The twiddled parts weighed as the real parts of t2 + t3 and the
        // imaginary parts of t2 - t3 take them, and the other way round.
        const __m256d real = _mm256_add_pd(Abs(b2.re), Abs(b3.re));
        const __m256d imaginary = _mm256_add_pd(Abs(b2.im), Abs(b3.im));
        const __m256d oddRe = _mm256_add_pd(_mm256_mul_pd(c, real), _mm256_mul_pd(s, imaginary));
        const __m256d oddIm = _mm256_add_pd(_mm256_mul_pd(c, imaginary), _mm256_mul_pd(s, real));
        const Margins margin(b, w);
        const __m256d margin0Re = margin(_mm256_add_pd(Abs(b0.re), oddRe));
        const __m256d margin0Im = margin(_mm256_add_pd(Abs(b0.im), oddIm));
        const __m256d margin1Re = margin(_mm256_add_pd(Abs(b1.re), oddIm));
        const __m256d margin1Im = margin(_mm256_add_pd(Abs(b1.im), oddRe));
        Certifier certifier;
        certifier.RequireFinite(
            _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(Abs(b0.re), Abs(b0.im)), real),
                          _mm256_add_pd(_mm256_add_pd(Abs(b1.re), Abs(b1.im)), imaginary)));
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

struct Tally {
    uint64_t certified = 0;
    uint64_t fallbacks = 0;
};

// The x87 step of one lane, with the twiddle form the x87 code uses there.
template <class Direction>
void FallBack(TAsmComplex* x, std::ptrdiff_t q, Form form, float c, float s)
{
    if (form == Form::Unit)
        Direction::Step(x, q, UnitTwiddle{});
    else if (form == Form::SqrtHalf)
        Direction::Step(x, q, SqrtHalfTwiddle{});
    else
        Direction::Step(x, q, Twiddle{c, s});
}

// The slow way out of a step: the certified lanes store their results, the
// others run the x87 step on their own index, whose inputs no lane has
// overwritten.
template <class Direction>
void StoreOrFallBack(TAsmComplex* x, std::ptrdiff_t q, const Form* forms, const float (&c)[4],
                     const float (&s)[4], const float (&re)[4][4], const float (&im)[4][4],
                     int failed, Tally& tally)
{
    for (int lane = 0; lane < 4; ++lane) {
        if (failed & (1 << lane)) {
            FallBack<Direction>(x + lane, q, forms ? forms[lane] : Form::General, c[lane], s[lane]);
            tally.fallbacks += 8;
        } else {
            for (int position = 0; position < 4; ++position)
                x[lane + position * q] = {re[position][lane], im[position][lane]};
            tally.certified += 8;
        }
    }
}

// Indices k to k + 3 of a block with quarter length q.
template <class Direction>
VECTOR_TARGET void Step4(TAsmComplex* x, std::ptrdiff_t q, const LaneTwiddles& w, Tally& tally)
{
    Rounded out;
    const int failed = Direction::Lanes4(x, q, w, out);
    if (failed == 0) {
        for (int position = 0; position < 4; ++position)
            Store(x + position * q, out.re[position], out.im[position]);
        tally.certified += 32;
        return;
    }
    float c[4], s[4], re[4][4], im[4][4];
    _mm_storeu_ps(c, w.c);
    _mm_storeu_ps(s, w.s);
    for (int position = 0; position < 4; ++position) {
        _mm_storeu_ps(re[position], out.re[position]);
        _mm_storeu_ps(im[position], out.im[position]);
    }
    StoreOrFallBack<Direction>(x, q, w.forms, c, s, re, im, failed, tally);
}

// Indices first to end - 1, four at a time. Index k takes entry k - 1 of the
// table, or with backwards entry q - k - 1 with cosine and sine exchanged.
template <class Direction>
VECTOR_TARGET void Steps(TAsmComplex* block, std::ptrdiff_t q, std::ptrdiff_t first,
                         std::ptrdiff_t end, const TAsmComplex* table, bool backwards, Tally& tally)
{
    LaneTwiddles w;
    w.floor = _mm256_setzero_pd();
    w.forms = nullptr;
    w.unitLanes = _mm256_setzero_pd();
    for (std::ptrdiff_t k = first; k < end; k += 4) {
        if (!backwards) {
            LoadFloats(table + k - 1, w.c, w.s);
        } else {
            LoadFloats(table + q - k - 4, w.s, w.c);
            w.c = _mm_shuffle_ps(w.c, w.c, _MM_SHUFFLE(0, 1, 2, 3));
            w.s = _mm_shuffle_ps(w.s, w.s, _MM_SHUFFLE(0, 1, 2, 3));
        }
        Step4<Direction>(block + k, q, w, tally);
    }
}

// Four lanes of which some have a twiddle form of their own. The forms are
// (c, s) = (1, 0) and (SqrtHalf, SqrtHalf) to the vector code.
VECTOR_TARGET inline LaneTwiddles WithForms(const Form (&forms)[4], const TAsmComplex (&w)[4])
{
    LaneTwiddles lanes;
    lanes.c = _mm_setr_ps(w[0].Re, w[1].Re, w[2].Re, w[3].Re);
    lanes.s = _mm_setr_ps(w[0].Im, w[1].Im, w[2].Im, w[3].Im);
    double floor[4], unit[4];
    for (int lane = 0; lane < 4; ++lane) {
        floor[lane] = forms[lane] == Form::General ? 0.0 : ZeroSignMargin;
        unit[lane] = forms[lane] == Form::Unit ? AllBits : 0.0;
    }
    lanes.floor = _mm256_loadu_pd(floor);
    lanes.unitLanes = _mm256_loadu_pd(unit);
    lanes.forms = forms;
    return lanes;
}

constexpr Form UnitFirst[4] = {Form::Unit, Form::General, Form::General, Form::General};
constexpr Form SqrtHalfFirst[4] = {Form::SqrtHalf, Form::General, Form::General, Form::General};

// The split indices of the 16-point kernels: w^k = 1, (CosPi8, SinPi8),
// SqrtHalf (1 + i), (SinPi8, CosPi8).
constexpr Form Fft16Forms[4] = {Form::Unit, Form::General, Form::SqrtHalf, Form::General};

VECTOR_TARGET LaneTwiddles Fft16Twiddles()
{
    return WithForms(Fft16Forms, {{1, 0}, {CosPi8, SinPi8}, {SqrtHalf, SqrtHalf}, {SinPi8, CosPi8}});
}

template <class Direction>
VECTOR_TARGET void QuarterTablePass(TAsmComplex* block, const TAsmComplex* table, int count)
{
    const std::ptrdiff_t q = 2 * count;
    Tally tally;
    Step4<Direction>(block, q, WithForms(UnitFirst, {{1, 0}, table[0], table[1], table[2]}), tally);
    Steps<Direction>(block, q, 4, q, table, false, tally);
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

template <class Direction>
VECTOR_TARGET void HalfTablePass(TAsmComplex* block, const TAsmComplex* table, int count)
{
    const std::ptrdiff_t q = 2 * count;
    Tally tally;
    Step4<Direction>(block, q, WithForms(UnitFirst, {{1, 0}, table[0], table[1], table[2]}), tally);
    Steps<Direction>(block, q, 4, count, table, false, tally);
    // Indices count + 1 to count + 3 read the table backwards, exchanged.
    const TAsmComplex* back = table + count - 2;
    Step4<Direction>(block + count, q,
                     WithForms(SqrtHalfFirst, {{SqrtHalf, SqrtHalf},
                                               {back[0].Im, back[0].Re},
                                               {back[-1].Im, back[-1].Re},
                                               {back[-2].Im, back[-2].Re}}),
                     tally);
    Steps<Direction>(block, q, count + 4, q, table, true, tally);
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

} // namespace

// The 16-point kernels' split step is one step of four lanes with q = 4.
void FFT16Vector(TAsmComplex* p)
{
    Tally tally;
    Step4<Forward>(p, 4, Fft16Twiddles(), tally);
    FFT8(p);
    FFT4(p + 8);
    FFT4(p + 12);
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

void IFFT16Vector(TAsmComplex* p)
{
    IFFT8(p);
    IFFT4(p + 8);
    IFFT4(p + 12);
    Tally tally;
    Step4<Inverse>(p, 4, Fft16Twiddles(), tally);
    AddVectorPathCounts(tally.certified, tally.fallbacks);
}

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
