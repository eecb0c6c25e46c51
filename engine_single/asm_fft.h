#pragma once
// Single-precision power-of-two FFT engine.
//
// Contract:
//  - Sizes: N = 2, 4, 8, ..., 16384. AsmFFT ignores any other N (the block is
//    left untouched, nothing is reported).
//  - Forward (Inverse false): X[k] = sum_n x[n] * exp(+2*pi*i*n*k/N), unscaled.
//    Inverse (Inverse true): x[n] = sum_k X[k] * exp(-2*pi*i*n*k/N), scaled by
//    1/N when Scale is set (the input is scaled, before any butterfly).
//  - Order: with Reorder the forward result and the inverse input are in
//    natural order; without it, frequency k sits at position BitRevTable[k]
//    (the engine's scrambled order), so a forward and an inverse call without
//    reordering are exact partners.
//  - In place on Data (N values). Buffer, when not null, is caller-owned
//    scratch of at least N values used by the reordering; otherwise the engine
//    allocates its own for the call.
//  - Arithmetic: every intermediate in x87 extended precision, rounded to float
//    only where stored. Overflow is not reported here: a stored component that
//    exceeds the float range becomes infinite, and callers check the result.
//  - InitAsmFFT must have run once before the first transform.
#include <cstdint>

struct TAsmComplex {
    float Re;
    float Im;
};

void InitAsmFFT();

void AsmFFT(TAsmComplex* Data, int32_t N, bool Inverse, bool Scale, bool Reorder,
            TAsmComplex* Buffer);
void AsmScale(TAsmComplex* Data, int32_t N, float Factor);
void AsmReorder(TAsmComplex* Data, int32_t N, const uint16_t* Table, bool Scatter,
                TAsmComplex* Buffer);

// The permutation table of size N (a power of two from 2 to 16384), or null
// for any other N.
const uint16_t* BitRevTable(int32_t N);
