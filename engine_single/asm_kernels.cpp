// The fixed kernels. Where a value is rounded to float before it is used
// again, the code says so with a float variable or a store; everything else
// stays long double until it is stored.
#include "asm_kernels.h"

#include "asm_split_steps.h"

namespace {

using L = long double;

} // namespace

void FFT2(TAsmComplex* p)
{
    const TAsmComplex x0 = p[0], x1 = p[1];
    Store(p[0], L(x0.Re) + x1.Re, L(x0.Im) + x1.Im);
    Store(p[1], L(x0.Re) - x1.Re, L(x0.Im) - x1.Im);
}

void FFT4(TAsmComplex* p)
{
    const TAsmComplex x0 = p[0], x1 = p[1], x2 = p[2], x3 = p[3];
    const L uRe = L(x0.Re) + x2.Re, uIm = L(x0.Im) + x2.Im;
    const L vRe = L(x1.Re) + x3.Re, vIm = L(x1.Im) + x3.Im;
    const L aRe = L(x0.Re) - x2.Re, aIm = L(x0.Im) - x2.Im;
    const L bRe = L(x1.Re) - x3.Re, bIm = L(x1.Im) - x3.Im;
    Store(p[0], uRe + vRe, uIm + vIm);
    Store(p[1], uRe - vRe, uIm - vIm);
    Store(p[2], aRe - bIm, aIm + bRe); // a + i b
    Store(p[3], aRe + bIm, aIm - bRe); // a - i b
}

// One split step over eight points fused with the two-point transforms of the
// odd quarters. Index 0 of the split stores its sums and z1, z3 (rounded);
// index 1 keeps W1 = z1 r(1 + i) and W3 = z3 r(1 - i) unrounded for the
// butterflies.
void FFT8(TAsmComplex* p)
{
    ForwardSplitStep(p, 2, UnitTwiddle{});
    const OddPair odd = ForwardSplitSums(p + 1, 2);
    const ExtComplex w1 = SqrtHalfTwiddle{}.Rotate(odd.z1.re, odd.z1.im);
    const ExtComplex w3 = SqrtHalfTwiddle{}.RotateBack(odd.z3.re, odd.z3.im);
    const TAsmComplex z1 = p[4], z3 = p[6];
    Store(p[4], z1.Re + w1.re, z1.Im + w1.im);
    Store(p[5], z1.Re - w1.re, z1.Im - w1.im);
    Store(p[6], z3.Re + w3.re, z3.Im + w3.im);
    Store(p[7], z3.Re - w3.re, z3.Im - w3.im);
    FFT4(p);
}

void FFT16(TAsmComplex* p)
{
    ForwardSplitStep(p, 4, UnitTwiddle{});
    ForwardSplitStep(p + 1, 4, Twiddle{CosPi8, SinPi8});
    ForwardSplitStep(p + 2, 4, SqrtHalfTwiddle{});
    ForwardSplitStep(p + 3, 4, Twiddle{SinPi8, CosPi8});
    FFT8(p);
    FFT4(p + 8);
    FFT4(p + 12);
}

void IFFT4(TAsmComplex* p)
{
    const TAsmComplex x0 = p[0], x1 = p[1], x2 = p[2], x3 = p[3];
    const L uRe = L(x0.Re) + x1.Re, uIm = L(x0.Im) + x1.Im;
    const L vRe = L(x2.Re) + x3.Re, vIm = L(x2.Im) + x3.Im;
    const L dRe = L(x0.Re) - x1.Re, dIm = L(x0.Im) - x1.Im;
    const L hRe = L(x2.Im) - x3.Im, hIm = L(x3.Re) - x2.Re; // -i (x2 - x3)
    Store(p[0], uRe + vRe, uIm + vIm);
    Store(p[2], uRe - vRe, uIm - vIm);
    Store(p[1], dRe + hRe, dIm + hIm);
    Store(p[3], dRe - hRe, dIm - hIm);
}

// The inverse four-point transform of the first half, the two-point inverse
// transforms of the odd quarters (only d = p6 - p7 rounded), then one
// combining step over eight points.
void IFFT8(TAsmComplex* p)
{
    IFFT4(p);
    const TAsmComplex x4 = p[4], x5 = p[5], x6 = p[6], x7 = p[7];
    const ExtComplex a{L(x4.Re) + x5.Re, L(x4.Im) + x5.Im};
    const ExtComplex b{L(x4.Re) - x5.Re, L(x4.Im) - x5.Im};
    const ExtComplex g{L(x6.Re) + x7.Re, L(x6.Im) + x7.Im};
    const float dRe = static_cast<float>(L(x6.Re) - x7.Re);
    const float dIm = static_cast<float>(L(x6.Im) - x7.Im);
    const ExtComplex bTurned = SqrtHalfTwiddle{}.RotateBack(b.re, b.im);
    const ExtComplex dTurned = SqrtHalfTwiddle{}.Rotate(dRe, dIm);
    InverseCombine(p, 2, a, g);
    InverseCombine(p + 1, 2, bTurned, dTurned);
}

void IFFT16(TAsmComplex* p)
{
    IFFT8(p);
    IFFT4(p + 8);
    IFFT4(p + 12);
    InverseSplitStep(p, 4, UnitTwiddle{});
    InverseSplitStep(p + 1, 4, Twiddle{CosPi8, SinPi8});
    InverseSplitStep(p + 2, 4, SqrtHalfTwiddle{});
    InverseSplitStep(p + 3, 4, Twiddle{SinPi8, CosPi8});
}
