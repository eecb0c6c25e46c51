// The fixed kernels. Where a value is rounded to float before it is used
// again, the code says so with a float variable or a store; everything else
// stays long double until it is stored.
#include "asm_kernels.h"

#include <cstring>

#include "asm_split_steps.h"

using namespace split_step;

namespace {

using L = ExtFloat;

// The x87 unit has eight registers. The kernels form their outputs in groups
// small enough to fit them; between groups this barrier keeps the compiler
// from moving loads and stores of memory across, so that it does not
// interleave the groups and spill 80-bit values to the stack. Where a group
// reads inputs that an earlier group has overwritten, the kernel reads them
// from a local copy.
inline void GroupBarrier() { asm volatile("" : : : "memory"); }

// The same barrier for a group whose results are held in float variables
// until later: they are rounded before it, so that their 80-bit values do not
// stay in x87 registers across the groups that follow.
inline void GroupBarrier(const TAsmComplex& held1, const TAsmComplex& held2)
{
    asm volatile("" : : "x"(held1.Re), "x"(held1.Im), "x"(held2.Re), "x"(held2.Im) : "memory");
}

} // namespace

void FFT2(TAsmComplex* p)
{
    const TAsmComplex x0 = p[0], x1 = p[1];
    Store(p[0], L(x0.Re) + x1.Re, L(x0.Im) + x1.Im);
    Store(p[1], L(x0.Re) - x1.Re, L(x0.Im) - x1.Im);
}

// The first pair of outputs is held in float variables until the inputs
// have been read again for the second pair.
void FFT4(TAsmComplex* p)
{
    const L uRe = L(p[0].Re) + p[2].Re, uIm = L(p[0].Im) + p[2].Im;
    const L vRe = L(p[1].Re) + p[3].Re, vIm = L(p[1].Im) + p[3].Im;
    const TAsmComplex at0{float(uRe + vRe), float(uIm + vIm)};
    const TAsmComplex at1{float(uRe - vRe), float(uIm - vIm)};
    GroupBarrier(at0, at1);
    const L aRe = L(p[0].Re) - p[2].Re, aIm = L(p[0].Im) - p[2].Im;
    const L bRe = L(p[1].Re) - p[3].Re, bIm = L(p[1].Im) - p[3].Im;
    Store(p[2], aRe - bIm, aIm + bRe); // a + i b
    Store(p[3], aRe + bIm, aIm - bRe); // a - i b
    p[0] = at0;
    p[1] = at1;
}

// One split step over eight points fused with the two-point transforms of the
// odd quarters. Index 0 of the split stores its sums and z1, z3 (rounded);
// index 1 keeps W1 = z1 r(1 + i) and W3 = z3 r(1 - i) unrounded for the
// butterflies.
void FFT8(TAsmComplex* p)
{
    ForwardSplitStep(p, 2, UnitTwiddle{});
    GroupBarrier();
    const OddPair odd = ForwardSplitSums(p + 1, 2);
    const ExtComplex w1 = SqrtHalfTwiddle{}.Rotate(odd.z1.re, odd.z1.im);
    const ExtComplex w3 = SqrtHalfTwiddle{}.RotateBack(odd.z3.re, odd.z3.im);
    const TAsmComplex z1 = p[4], z3 = p[6];
    Store(p[4], z1.Re + w1.re, z1.Im + w1.im);
    Store(p[5], z1.Re - w1.re, z1.Im - w1.im);
    Store(p[6], z3.Re + w3.re, z3.Im + w3.im);
    Store(p[7], z3.Re - w3.re, z3.Im - w3.im);
    GroupBarrier();
    FFT4(p);
}

// The split indices touch disjoint positions; index 3 follows index 1 because
// both use c and s, which the compiler then keeps in registers only between
// the two.
void FFT16(TAsmComplex* p)
{
    ForwardSplitStep(p, 4, UnitTwiddle{});
    GroupBarrier();
    ForwardSplitStep(p + 1, 4, Twiddle{CosPi8, SinPi8});
    GroupBarrier();
    ForwardSplitStep(p + 3, 4, Twiddle{SinPi8, CosPi8});
    GroupBarrier();
    ForwardSplitStep(p + 2, 4, SqrtHalfTwiddle{});
    GroupBarrier();
    FFT8(p);
    GroupBarrier();
    FFT4(p + 8);
    GroupBarrier();
    FFT4(p + 12);
}

void IFFT4(TAsmComplex* p)
{
    const L uRe = L(p[0].Re) + p[1].Re, uIm = L(p[0].Im) + p[1].Im;
    const L vRe = L(p[2].Re) + p[3].Re, vIm = L(p[2].Im) + p[3].Im;
    const TAsmComplex at0{float(uRe + vRe), float(uIm + vIm)};
    const TAsmComplex at2{float(uRe - vRe), float(uIm - vIm)};
    GroupBarrier(at0, at2);
    const L dRe = L(p[0].Re) - p[1].Re, dIm = L(p[0].Im) - p[1].Im;
    const L hRe = L(p[2].Im) - p[3].Im, hIm = L(p[3].Re) - p[2].Re; // -i (x2 - x3)
    Store(p[1], dRe + hRe, dIm + hIm);
    Store(p[3], dRe - hRe, dIm - hIm);
    p[0] = at0;
    p[2] = at2;
}

// The inverse four-point transform of the first half, the two-point inverse
// transforms of the odd quarters (only d = p6 - p7 rounded), then one
// combining step over eight points.
void IFFT8(TAsmComplex* p)
{
    IFFT4(p);
    GroupBarrier();
    TAsmComplex x[4];
    std::memcpy(x, p + 4, sizeof x);
    const ExtComplex a{L(x[0].Re) + x[1].Re, L(x[0].Im) + x[1].Im};
    const ExtComplex g{L(x[2].Re) + x[3].Re, L(x[2].Im) + x[3].Im};
    InverseCombine(p, 2, a, g);
    GroupBarrier();
    const ExtComplex b{L(x[0].Re) - x[1].Re, L(x[0].Im) - x[1].Im};
    const float dRe = static_cast<float>(L(x[2].Re) - x[3].Re);
    const float dIm = static_cast<float>(L(x[2].Im) - x[3].Im);
    InverseCombine(p + 1, 2, SqrtHalfTwiddle{}.RotateBack(b.re, b.im),
                   SqrtHalfTwiddle{}.Rotate(dRe, dIm));
}

// The combining indices in the order of FFT16's split indices.
void IFFT16(TAsmComplex* p)
{
    IFFT8(p);
    GroupBarrier();
    IFFT4(p + 8);
    GroupBarrier();
    IFFT4(p + 12);
    GroupBarrier();
    InverseSplitStep(p, 4, UnitTwiddle{});
    GroupBarrier();
    InverseSplitStep(p + 1, 4, Twiddle{CosPi8, SinPi8});
    GroupBarrier();
    InverseSplitStep(p + 3, 4, Twiddle{SinPi8, CosPi8});
    GroupBarrier();
    InverseSplitStep(p + 2, 4, SqrtHalfTwiddle{});
}
