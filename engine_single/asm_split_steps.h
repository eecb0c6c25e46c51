#pragma once
// One index of the conjugate-pair split-radix step, shared by the 16-point
// kernels and the split-radix passes.
//
// For index k of a block whose quarter length is q, the forward step turns
// a0..a3 = x[k], x[k+q], x[k+2q], x[k+3q] into
//   x[k] = a0 + a2, x[k+q] = a1 + a3, x[k+2q] = z1 * w^k, x[k+3q] = z3 * w^-k
// with z1 = d + i e, z3 = d - i e, d = a0 - a2, e = a1 - a3; the inverse
// step is its conjugate transpose. Every sum and product is evaluated in x87
// extended precision and each component is rounded to float exactly once,
// when it is stored. The grouping of every expression is part of the result:
// do not reassociate.
#include <cstddef>
#include <cstdint>

#include "asm_fft.h"
#include "extended_precision.h"

namespace split_step {

constexpr float FloatFromBits(uint32_t bits) { return __builtin_bit_cast(float, bits); }

// The single-precision values nearest to sqrt(1/2), cos(pi/8) and sin(pi/8).
inline constexpr float SqrtHalf = FloatFromBits(0x3F3504F3);
inline constexpr float CosPi8 = FloatFromBits(0x3F6C835E);
inline constexpr float SinPi8 = FloatFromBits(0x3EC3EF15);

struct ExtComplex {
    ExtFloat re;
    ExtFloat im;
};

inline void Store(TAsmComplex& target, ExtFloat re, ExtFloat im)
{
    target.Re = static_cast<float>(re);
    target.Im = static_cast<float>(im);
}

// Twiddle forms. Each multiplies (re, im) by w (Rotate) or by its conjugate
// (RotateBack).

// w = 1: index 0 needs no multiplication.
struct UnitTwiddle {
    ExtComplex Rotate(ExtFloat re, ExtFloat im) const { return {re, im}; }
    ExtComplex RotateBack(ExtFloat re, ExtFloat im) const { return {re, im}; }
};

// w = r(1 + i), r = SqrtHalf: one multiplication per component, the sum or
// difference formed first.
struct SqrtHalfTwiddle {
    ExtComplex Rotate(ExtFloat re, ExtFloat im) const
    {
        return {SqrtHalf * (re - im), SqrtHalf * (re + im)};
    }
    ExtComplex RotateBack(ExtFloat re, ExtFloat im) const
    {
        return {SqrtHalf * (re + im), SqrtHalf * (im - re)};
    }
};

// w = c + i s, a pair of single-precision values.
struct Twiddle {
    float c;
    float s;
    ExtComplex Rotate(ExtFloat re, ExtFloat im) const
    {
        return {c * re - s * im, s * re + c * im};
    }
    ExtComplex RotateBack(ExtFloat re, ExtFloat im) const
    {
        return {c * re + s * im, c * im - s * re};
    }
};

// The first half of the forward step: stores a0 + a2 and a1 + a3 and returns
// z1 and z3, unrounded.
struct OddPair {
    ExtComplex z1;
    ExtComplex z3;
};

inline OddPair ForwardSplitSums(TAsmComplex* x, std::ptrdiff_t q)
{
    const TAsmComplex a0 = x[0], a1 = x[q], a2 = x[2 * q], a3 = x[3 * q];
    const ExtFloat dRe = ExtFloat(a0.Re) - a2.Re;
    const ExtFloat dIm = ExtFloat(a0.Im) - a2.Im;
    const ExtFloat eRe = ExtFloat(a1.Re) - a3.Re;
    const ExtFloat eIm = ExtFloat(a1.Im) - a3.Im;
    Store(x[0], ExtFloat(a0.Re) + a2.Re, ExtFloat(a0.Im) + a2.Im);
    Store(x[q], ExtFloat(a1.Re) + a3.Re, ExtFloat(a1.Im) + a3.Im);
    return {{dRe - eIm, dIm + eRe}, {dRe + eIm, dIm - eRe}};
}

template <class W>
inline void ForwardSplitStep(TAsmComplex* x, std::ptrdiff_t q, W w)
{
    const OddPair odd = ForwardSplitSums(x, q);
    const ExtComplex odd1 = w.Rotate(odd.z1.re, odd.z1.im);
    Store(x[2 * q], odd1.re, odd1.im);
    const ExtComplex odd3 = w.RotateBack(odd.z3.re, odd.z3.im);
    Store(x[3 * q], odd3.re, odd3.im);
}

// The combining half of the inverse step, from the odd-quarter values t2 and
// t3 already multiplied by w^-k and w^k: p = t2 + t3 and h = -i (t2 - t3),
// each component one operation; x[0] = b0 + p, x[2q] = b0 - p,
// x[q] = b1 + h, x[3q] = b1 - h.
inline void InverseCombine(TAsmComplex* x, std::ptrdiff_t q, const ExtComplex& t2,
                           const ExtComplex& t3)
{
    const TAsmComplex b0 = x[0], b1 = x[q];
    const ExtFloat pRe = t2.re + t3.re, pIm = t2.im + t3.im;
    const ExtFloat hRe = t2.im - t3.im, hIm = t3.re - t2.re;
    Store(x[0], b0.Re + pRe, b0.Im + pIm);
    Store(x[2 * q], b0.Re - pRe, b0.Im - pIm);
    Store(x[q], b1.Re + hRe, b1.Im + hIm);
    Store(x[3 * q], b1.Re - hRe, b1.Im - hIm);
}

template <class W>
inline void InverseSplitStep(TAsmComplex* x, std::ptrdiff_t q, W w)
{
    const TAsmComplex b2 = x[2 * q], b3 = x[3 * q];
    InverseCombine(x, q, w.RotateBack(b2.Re, b2.Im), w.Rotate(b3.Re, b3.Im));
}

} // namespace split_step
