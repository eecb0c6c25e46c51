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
//    scratch of at least N values used by the reordering, left holding the
//    block as it stood before the reordering; otherwise the engine takes its
//    own scratch for the call (on the stack for small blocks, else the heap).
//  - No allocation, virtual call or size decision inside a transform: each
//    size and direction has its own routine, chosen once per call.
//  - Arithmetic: every intermediate in x87 extended precision, rounded to float
//    only where stored. Overflow is not reported here: a stored component that
//    exceeds the float range becomes infinite. Every twiddle and constant is
//    finite and nonzero, so an infinity reaches the result as an infinity or a
//    NaN: callers detect overflow by checking the block for non-finite values.
//  - InitAsmFFT must have run once before the first transform.
#include <cstdint>

struct TAsmComplex {
    float Re;
    float Im;
};

void InitAsmFFT();

void AsmFFT(TAsmComplex* Data, int32_t N, bool Inverse, bool Scale, bool Reorder,
            TAsmComplex* Buffer);
// Multiplies each of the 2N floats by Factor, rounding each product once.
void AsmScale(TAsmComplex* Data, int32_t N, float Factor);
// Permutes the block by Table: gathers, Data[i] = old Data[Table[i]] (after a
// forward transform), or scatters, Data[Table[i]] = old Data[i] (before an
// inverse transform). Elements move bit for bit.
void AsmReorder(TAsmComplex* Data, int32_t N, const uint16_t* Table, bool Scatter,
                TAsmComplex* Buffer);

// The permutation table of size N (a power of two from 2 to 16384), or null
// for any other N.
const uint16_t* BitRevTable(int32_t N);
