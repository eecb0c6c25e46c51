#pragma once
// Butterflies: each computes, in place, the forward DFT of the r values z[0]
// .. z[r-1] of a pass's group buffer, Z[k] = sum_n z[n] * exp(-2*pi*i*k*n/r),
// and touches nothing beyond them. Radices 2, 3, 4, 5, 8 and 10 are straight
// lines of stored temporaries; any other radix goes to SimButterflyOdd.
//
// The dedicated butterflies are inline so that the passes run them without a
// call per group.
#include <cstdint>

#include "sim_complex.h"

// Butterfly constants: the doubles nearest to these 14-digit decimals, not
// the exact trigonometric values (sqrt(3)/2 would be 0.8660254037844386).
// Results depend on these exact values.
namespace SimConstants {
constexpr double C31 = -1.5;              // cos(2pi/3) - 1
constexpr double C32 = 0.86602540378444;  // sin(2pi/3)
constexpr double C51 = -1.25;             // (cos(2pi/5) + cos(4pi/5))/2 - 1
constexpr double C52 = 0.55901699437495;  // (cos(2pi/5) - cos(4pi/5))/2
constexpr double C53 = -0.95105651629515; // -sin(2pi/5)
constexpr double C54 = -1.5388417685876;  // -(sin(2pi/5) + sin(4pi/5))
constexpr double C55 = 0.36327126400268;  // sin(2pi/5) - sin(4pi/5)
constexpr double C81 = 0.70710678118655;  // cos(pi/4)
} // namespace SimConstants

inline void SimButterfly2(TSimComplex* z)
{
    const TSimComplex t1 = SimAdd(z[0], z[1]);
    const TSimComplex t2 = SimSub(z[0], z[1]);
    z[1] = t2;
    z[0] = t1;
}

inline void SimButterfly3(TSimComplex* z)
{
    using namespace SimConstants;
    const TSimComplex t1 = SimAdd(z[1], z[2]);
    z[0] = SimAdd(z[0], t1);
    const TSimComplex m1 = SimScale(t1, C31);
    const TSimComplex m2 = {double((TSimExtended(z[1].Im) - z[2].Im) * C32),
                            double((TSimExtended(z[2].Re) - z[1].Re) * C32)};
    // Built on the new z[0], so s1 is (z0 + t1) + C31*t1 rather than z0 - t1/2.
    const TSimComplex s1 = SimAdd(z[0], m1);
    z[1] = SimAdd(s1, m2);
    z[2] = SimSub(s1, m2);
}

inline void SimButterfly4(TSimComplex* z)
{
    const TSimComplex t1 = SimAdd(z[0], z[2]);
    const TSimComplex t2 = SimAdd(z[1], z[3]);
    const TSimComplex t3 = SimSub(z[0], z[2]);
    // -i * (z1 - z3), an exchange of the differences.
    const TSimComplex t4 = {double(TSimExtended(z[1].Im) - z[3].Im),
                            double(TSimExtended(z[3].Re) - z[1].Re)};
    z[0] = SimAdd(t1, t2);
    z[2] = SimSub(t1, t2);
    z[1] = SimAdd(t3, t4);
    z[3] = SimSub(t3, t4);
}

inline void SimButterfly5(TSimComplex* z)
{
    using namespace SimConstants;
    const TSimComplex t1 = SimAdd(z[1], z[4]);
    const TSimComplex t2 = SimAdd(z[2], z[3]);
    const TSimComplex t3 = SimSub(z[1], z[4]);
    const TSimComplex t4 = SimSub(z[3], z[2]);
    const TSimComplex t5 = SimAdd(t1, t2);
    z[0] = SimAdd(z[0], t5);
    const TSimComplex m1 = SimScale(t5, C51);
    const TSimComplex m2 = SimScale(SimSub(t1, t2), C52);
    const TSimComplex m3 = {double((TSimExtended(t3.Im) + t4.Im) * -C53),
                            double((TSimExtended(t3.Re) + t4.Re) * C53)};
    const TSimComplex m4 = {double(TSimExtended(-C54) * t4.Im), double(TSimExtended(C54) * t4.Re)};
    const TSimComplex m5 = {double(TSimExtended(-C55) * t3.Im), double(TSimExtended(C55) * t3.Re)};
    const TSimComplex s3 = SimSub(m3, m4);
    const TSimComplex s5 = SimAdd(m3, m5);
    const TSimComplex s1 = SimAdd(z[0], m1); // on the new z[0]
    const TSimComplex s2 = SimAdd(s1, m2);
    const TSimComplex s4 = SimSub(s1, m2);
    z[1] = SimAdd(s2, s3);
    z[2] = SimAdd(s4, s5);
    z[3] = SimSub(s4, s5);
    z[4] = SimSub(s2, s3);
}

// Radix 2 over two 4-point butterflies of the even and odd entries.
inline void SimButterfly8(TSimComplex* z)
{
    using namespace SimConstants;
    TSimComplex a[4] = {z[0], z[2], z[4], z[6]};
    TSimComplex b[4] = {z[1], z[3], z[5], z[7]};
    SimButterfly4(a);
    SimButterfly4(b);
    // b[k] *= exp(-i*pi*k/4), each component from the old components.
    b[1] = {double((TSimExtended(b[1].Re) + b[1].Im) * C81),
            double((TSimExtended(b[1].Im) - b[1].Re) * C81)};
    b[2] = {b[2].Im, -b[2].Re};
    b[3] = {double((TSimExtended(b[3].Im) - b[3].Re) * C81),
            double((TSimExtended(b[3].Re) + b[3].Im) * -C81)};
    for (int k = 0; k < 4; ++k) {
        z[k] = SimAdd(a[k], b[k]);
        z[k + 4] = SimSub(a[k], b[k]);
    }
}

// 2 x 5 with the prime-factor index mapping, so no twiddles between the two
// 5-point butterflies: input n goes to a[n/2] (n even) or b[((n-5)/2) mod 5]
// (n odd); output k is a[k mod 5] + b[k mod 5] for even k, the difference
// for odd k.
inline void SimButterfly10(TSimComplex* z)
{
    TSimComplex a[5] = {z[0], z[2], z[4], z[6], z[8]};
    TSimComplex b[5] = {z[5], z[7], z[9], z[1], z[3]};
    SimButterfly5(a);
    SimButterfly5(b);
    z[0] = SimAdd(a[0], b[0]);
    z[5] = SimSub(a[0], b[0]);
    z[6] = SimAdd(a[1], b[1]);
    z[1] = SimSub(a[1], b[1]);
    z[2] = SimAdd(a[2], b[2]);
    z[7] = SimSub(a[2], b[2]);
    z[8] = SimAdd(a[3], b[3]);
    z[3] = SimSub(a[3], b[3]);
    z[4] = SimAdd(a[4], b[4]);
    z[9] = SimSub(a[4], b[4]);
}

// Any other radix 1 <= r <= cMaxPrimeFactor (an odd prime, or the 1 of a
// length-1 transform), from the root table T[k] ~ exp(-2*pi*i*k/r). Each
// mirror pair z[j], z[r-j] is visited once for both outputs j and r-j.
void SimButterflyOdd(int32_t r, TSimComplex* z, const TSimComplex* T);
