#pragma once
// Butterflies: each computes the forward DFT of the r values of one group,
// Z[k] = sum_n z[n] * exp(-2*pi*i*k*n/r), and touches nothing beyond them.
// Radices 2, 3, 4, 5, 8 and 10 are straight lines of stored temporaries; any
// other radix goes to SimButterflyOdd.
//
// The dedicated butterflies read the group from `in` and write it to `out`,
// anything indexable by 0 .. r-1: a pointer to a contiguous buffer, or a
// strided view of the data (TSimGroup). Every input is read before the output
// with the same index is written, so in and out may be the same group (the
// transform in place) or distinct (the inputs already multiplied by their
// twiddles in a buffer, the outputs straight into the data).
#include <cstddef>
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
// Negated constants for the formulas that multiply by them; negation is exact.
constexpr double MinusC53 = -C53;
constexpr double MinusC54 = -C54;
constexpr double MinusC55 = -C55;
constexpr double MinusC81 = -C81;
} // namespace SimConstants

// The r values of one group of a pass: element k at base[k * stride].
struct TSimGroup {
    TSimComplex* base;
    std::ptrdiff_t stride;
    TSimComplex& operator[](std::ptrdiff_t k) const { return base[k * stride]; }
};

// Every second value of a group, from `first` on.
template <typename Group>
struct TSimHalfGroup {
    Group group;
    int first;
    TSimComplex& operator[](std::ptrdiff_t k) const { return group[2 * k + first]; }
};

template <typename In, typename Out>
inline void SimButterfly2(In in, Out out)
{
    TSimComplex t1, t2;
    AssignSum(t1, in[0], in[1]);
    AssignDifference(t2, in[0], in[1]);
    out[1] = t2;
    out[0] = t1;
}

template <typename In, typename Out>
inline void SimButterfly3(In in, Out out)
{
    using namespace SimConstants;
    TSimComplex t1, m1, m2, s1;
    AssignSum(t1, in[1], in[2]);
    AssignSum(out[0], in[0], t1);
    AssignScaled(m1, t1, C31);
    SimX87::SubMul(m2.Re, in[1].Im, in[2].Im, C32);
    SimX87::SubMul(m2.Im, in[2].Re, in[1].Re, C32);
    // Built on the new z0, so s1 is (z0 + t1) + C31*t1 rather than z0 - t1/2.
    AssignSum(s1, out[0], m1);
    AssignSum(out[1], s1, m2);
    AssignDifference(out[2], s1, m2);
}

template <typename In, typename Out>
inline void SimButterfly4(In in, Out out)
{
    TSimComplex t1, t2, t3, t4;
    AssignSum(t1, in[0], in[2]);
    AssignSum(t2, in[1], in[3]);
    AssignDifference(t3, in[0], in[2]);
    // -i * (z1 - z3), an exchange of the differences.
    SimX87::Sub(t4.Re, in[1].Im, in[3].Im);
    SimX87::Sub(t4.Im, in[3].Re, in[1].Re);
    AssignSum(out[0], t1, t2);
    AssignDifference(out[2], t1, t2);
    AssignSum(out[1], t3, t4);
    AssignDifference(out[3], t3, t4);
}

template <typename In, typename Out>
inline void SimButterfly5(In in, Out out)
{
    using namespace SimConstants;
    TSimComplex t1, t2, t3, t4, t5, t12, m1, m2, m3, m4, m5, s1, s2, s3, s4, s5;
    AssignSum(t1, in[1], in[4]);
    AssignSum(t2, in[2], in[3]);
    AssignDifference(t3, in[1], in[4]);
    AssignDifference(t4, in[3], in[2]);
    AssignSum(t5, t1, t2);
    AssignSum(out[0], in[0], t5);
    AssignScaled(m1, t5, C51);
    AssignDifference(t12, t1, t2); // rounded before the scaling
    AssignScaled(m2, t12, C52);
    SimX87::AddMul(m3.Re, t3.Im, t4.Im, MinusC53);
    SimX87::AddMul(m3.Im, t3.Re, t4.Re, C53);
    SimX87::Mul(m4.Re, MinusC54, t4.Im);
    SimX87::Mul(m4.Im, C54, t4.Re);
    SimX87::Mul(m5.Re, MinusC55, t3.Im);
    SimX87::Mul(m5.Im, C55, t3.Re);
    AssignDifference(s3, m3, m4);
    AssignSum(s5, m3, m5);
    AssignSum(s1, out[0], m1); // on the new z0
    AssignSum(s2, s1, m2);
    AssignDifference(s4, s1, m2);
    AssignSum(out[1], s2, s3);
    AssignSum(out[2], s4, s5);
    AssignDifference(out[3], s4, s5);
    AssignDifference(out[4], s2, s3);
}

// Radix 2 over the 4-point butterflies of the even and the odd values.
template <typename In, typename Out>
inline void SimButterfly8(In in, Out out)
{
    using namespace SimConstants;
    TSimComplex a[4], b[4];
    SimButterfly4(TSimHalfGroup<In>{in, 0}, a);
    SimButterfly4(TSimHalfGroup<In>{in, 1}, b);
    // b[k] * exp(-i*pi*k/4), each part from the old parts; b2 is an exact
    // exchange and negation. (Kept apart from b rather than copied back: a
    // wide copy of freshly stored parts would stall the loads after it.)
    TSimComplex b1, b3;
    SimX87::AddMul(b1.Re, b[1].Re, b[1].Im, C81);
    SimX87::SubMul(b1.Im, b[1].Im, b[1].Re, C81);
    const TSimComplex b2 = {b[2].Im, -b[2].Re};
    SimX87::SubMul(b3.Re, b[3].Im, b[3].Re, C81);
    SimX87::AddMul(b3.Im, b[3].Re, b[3].Im, MinusC81);
    AssignSum(out[0], a[0], b[0]);
    AssignDifference(out[4], a[0], b[0]);
    AssignSum(out[1], a[1], b1);
    AssignDifference(out[5], a[1], b1);
    AssignSum(out[2], a[2], b2);
    AssignDifference(out[6], a[2], b2);
    AssignSum(out[3], a[3], b3);
    AssignDifference(out[7], a[3], b3);
}

// 2 x 5 with the prime-factor index mapping, so no twiddles between the two
// 5-point butterflies: input n goes to a[n/2] (n even) or b[((n-5)/2) mod 5]
// (n odd); output k is a[k mod 5] + b[k mod 5] for even k, the difference
// for odd k.
template <typename In, typename Out>
inline void SimButterfly10(In in, Out out)
{
    TSimComplex a[5] = {in[0], in[2], in[4], in[6], in[8]};
    TSimComplex b[5] = {in[5], in[7], in[9], in[1], in[3]};
    SimButterfly5(a, a);
    SimButterfly5(b, b);
    AssignSum(out[0], a[0], b[0]);
    AssignDifference(out[5], a[0], b[0]);
    AssignSum(out[6], a[1], b[1]);
    AssignDifference(out[1], a[1], b[1]);
    AssignSum(out[2], a[2], b[2]);
    AssignDifference(out[7], a[2], b[2]);
    AssignSum(out[8], a[3], b[3]);
    AssignDifference(out[3], a[3], b[3]);
    AssignSum(out[4], a[4], b[4]);
    AssignDifference(out[9], a[4], b[4]);
}

// Any other radix 1 <= r <= cMaxPrimeFactor (an odd prime, or the 1 of a
// length-1 transform), in place on z[0 .. r-1], from the root table
// T[k] ~ exp(-2*pi*i*k/r). Each mirror pair z[j], z[r-j] is visited once for
// both outputs j and r-j.
void SimButterflyOdd(int32_t r, TSimComplex* z, const TSimComplex* T);
