#pragma once
// Interval arithmetic on AVX-512 for the engine's wide vector path: eight
// lanes of double intervals [lo, hi], each operation of an x87 expression
// done once rounded down on the lower ends and once rounded up on the upper
// ends (the rounding direction is part of each instruction). By induction
// over the operations, the x87 evaluation of the same expression in the same
// grouping lies in the interval: a product of two floats is exact in both
// formats, and an operation rounded to extended precision lands between its
// exact result rounded down and rounded up to double, since doubles are
// extended values too. docs/vector-path.md gives the whole argument.
//
// Everything here is for functions compiled for AVX-512 (WIDE_TARGET), run
// only where the processor has it.

// GCC 12 warns about the intrinsics' own deliberately undefined operands;
// clang knows neither the warning nor the need.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include "asm_fft.h"

#define WIDE_TARGET __attribute__((target("avx512f,avx512dq,avx512vl")))

namespace wide {

constexpr int Down = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
constexpr int Up = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;
constexpr int Nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

// Per lane, an interval that holds the x87 evaluation of the same
// expression.
struct Interval {
    __m512d lo;
    __m512d hi;
};

WIDE_TARGET inline Interval Exact(__m512d x) { return {x, x}; }

// A product of two floats, exact in double.
WIDE_TARGET inline Interval Product(__m512d a, __m512d b) { return Exact(_mm512_mul_pd(a, b)); }

WIDE_TARGET inline Interval operator+(Interval a, Interval b)
{
    return {_mm512_add_round_pd(a.lo, b.lo, Down), _mm512_add_round_pd(a.hi, b.hi, Up)};
}

WIDE_TARGET inline Interval operator-(Interval a, Interval b)
{
    return {_mm512_sub_round_pd(a.lo, b.hi, Down), _mm512_sub_round_pd(a.hi, b.lo, Up)};
}

// Multiplication by a factor that is positive in every lane, or zero (the
// unit twiddle's sine, which gives a zero interval, as 0 times X is zero).
WIDE_TARGET inline Interval operator*(__m512d factor, Interval a)
{
    return {_mm512_mul_round_pd(factor, a.lo, Down), _mm512_mul_round_pd(factor, a.hi, Up)};
}

// Eight complex values, eight lanes of floats: the parts apart, as floats
// and (exactly) as doubles.
struct Parts {
    __m256 reFloat;
    __m256 imFloat;
    __m512d re;
    __m512d im;
};

// Sixteen floats in the order re0, im0, re1, im1, ... taken apart.
WIDE_TARGET inline Parts Deinterleave(__m512 values)
{
    const __m512i evenFirst = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m512 split = _mm512_permutexvar_ps(evenFirst, values);
    Parts parts;
    parts.reFloat = _mm512_castps512_ps256(split);
    parts.imFloat = _mm512_extractf32x8_ps(split, 1);
    parts.re = _mm512_cvtps_pd(parts.reFloat);
    parts.im = _mm512_cvtps_pd(parts.imFloat);
    return parts;
}

WIDE_TARGET inline __m512 Interleave(__m256 re, __m256 im)
{
    const __m512i interleave = _mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    return _mm512_permutexvar_ps(interleave, _mm512_insertf32x8(_mm512_castps256_ps512(re), im, 1));
}

// Rounds intervals to float and remembers the lanes it cannot certify.
class Certifier {
public:
    WIDE_TARGET Certifier() : differ_(_mm256_setzero_si256()), refused_(0) {}

    // The float that hi rounds to, for a value used again: certified when lo
    // rounds to the same bits. Its zero may have the other sign than the
    // x87 one; that cannot change a result that is not zero, and results
    // that are zero never certify (RoundStored).
    // Only the lanes set in used count, where a step fills some lanes only.
    WIDE_TARGET __m256 Round(Interval v, __mmask8 used = 0xFF)
    {
        const __m256i low = _mm256_castps_si256(_mm512_cvt_roundpd_ps(v.lo, Nearest));
        const __m256i high = _mm256_castps_si256(_mm512_cvt_roundpd_ps(v.hi, Nearest));
        // differ |= low ^ high in the used lanes.
        differ_ = _mm256_mask_ternarylogic_epi32(differ_, used, low, high, 0xF6);
        return _mm256_castsi256_ps(high);
    }

    // The same for a result stored for good, which must also be a finite
    // float other than zero: a zero could be the other zero in the x87
    // evaluation, and an infinity or a NaN is left to the x87 code, which
    // alone decides what becomes of it.
    WIDE_TARGET __m256 RoundStored(Interval v, __mmask8 used = 0xFF)
    {
        const __m256 rounded = Round(v, used);
        RequireStorable(rounded, used);
        return rounded;
    }

    // Refuses the lanes where a rounded value stored for good is a NaN, a
    // zero or an infinity.
    WIDE_TARGET void RequireStorable(__m256 rounded, __mmask8 lanes)
    {
        refused_ = static_cast<__mmask8>(refused_ | _mm256_mask_fpclass_ps_mask(lanes, rounded, 0x9F));
    }

    // The kernels name the inputs of each stage, which intervals need not know.
    template <class... C>
    void Inputs(const C&...) {}
    template <class... C>
    void SumsOf(const C&...) {}

    WIDE_TARGET __mmask8 Certified() const
    {
        return static_cast<__mmask8>(_mm256_testn_epi32_mask(differ_, differ_) & ~refused_);
    }
    WIDE_TARGET int FailedLanes() const { return ~Certified() & 0xFF; }

private:
    // Nonzero in a lane whose ends rounded apart.
    __m256i differ_;
    // The lanes with a value that cannot be stored.
    __mmask8 refused_;
};

} // namespace wide
