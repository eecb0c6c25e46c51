#pragma once
// Splitting a length into the radices of the passes, and the digit-reversal
// permutation that lets the passes then work in place, one factor after
// another (decimation in time).
#include <cstdint>

#include "sim_fft.h"

// 3^19 is the longest list any 32-bit length needs.
constexpr int32_t cSimMaxFactors = 20;

struct TSimFactors {
    int32_t Count = 0;                   // m >= 1 for N >= 1
    int32_t Factor[cSimMaxFactors] = {}; // radices in the order of the passes
    // Filled by SimDeriveProducts:
    int32_t Before[cSimMaxFactors] = {}; // product of Factor[0 .. j-1]; Before[0] = 1
    int32_t From[cSimMaxFactors + 1] = {}; // product of Factor[j .. Count-1]; From[0] = N
};

// Factor list of N >= 1: the radices 10, 8, 5, 4, 3, 2 that divide N, then the
// remaining primes, listed with the largest prime first. Never fails; the
// caller checks Factor[0] against cMaxPrimeFactor.
TSimFactors SimFactorize(int32_t N);

// Fills Before and From from N and the factor list.
void SimDeriveProducts(int32_t N, TSimFactors& factors);

// y[i] = x[k(i)], where k(i) weights the mixed-radix digits of i (Factor[0]
// fastest) with From[1], From[2], ...; x and y must not overlap.
void SimPermute(int32_t N, const TSimFactors& factors, const TSimComplex* x, TSimComplex* y);
