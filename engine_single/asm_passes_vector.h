#pragma once
// The split-radix passes and 16-point kernels of the vector paths: the same
// results as the passes of asm_passes.h, bit for bit, from arithmetic in
// double precision with the x87 evaluation as fallback. The AVX2 ones are
// callable only where AsmPathAvailable(AsmPath::Avx2), the wide ones only
// where AsmPathAvailable(AsmPath::Avx512).
#include <cstdint>

#include "asm_fft.h"
#include "asm_kernels.h"

void SplitRadixFwdVector(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixInvVector(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixFwdHalfVector(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixInvHalfVector(TAsmComplex* block, const TAsmComplex* table, int count);

// The passes of n-point blocks on AVX2 (32 to 16384; on the x87 unit alone
// where onX87 is set), and those of 32-point blocks at the offsets from
// block, their values added to counts.
struct VectorPathCounts;
void Avx2Pass(TAsmComplex* block, int n, bool inverse, bool onX87, VectorPathCounts& counts);
void Avx2Passes32(TAsmComplex* block, const int32_t* offsets, int count, bool inverse,
                  VectorPathCounts& counts);
void MakeAvx2TwiddleTables();

// The passes on AVX-512, which read the tables MakeWideTwiddleTables builds
// (they ignore the table argument).
void SplitRadixFwdWide(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixInvWide(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixFwdHalfWide(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixInvHalfWide(TAsmComplex* block, const TAsmComplex* table, int count);
void MakeWideTwiddleTables();
// The pass of an n-point block (32 to 16384; on the x87 unit alone where
// onX87 is set), its values added to counts.
void WidePass(TAsmComplex* block, int n, bool inverse, bool onX87, VectorPathCounts& counts);
// The passes of 32-point blocks at the offsets from block, two at a time.
void WidePasses32(TAsmComplex* block, const int32_t* offsets, int count, bool inverse,
                  VectorPathCounts& counts);

// to[i] = from[i] times factor, for N >= 8 (from may be to), whole vectors
// of floats at a time; on AVX2 for N >= 4.
void ScaleWide(const TAsmComplex* from, TAsmComplex* to, int32_t N, float factor);
void ScaleAvx2(const TAsmComplex* from, TAsmComplex* to, int32_t N, float factor);

// The whole transform of N = 32 to 16384 points on AVX-512, and of N = 16
// to 16384 on AVX2, forward and inverse (unscaled, scrambled order as the
// drivers), from the plans that MakeLanePlans builds; null routines for any
// other N.
struct WideRoutines {
    TKernel forward;
    TKernel inverse;
};
WideRoutines WideTransformOf(int n);
WideRoutines Avx2TransformOf(int n);
void MakeLanePlans();

// The 16-point kernels on AVX-512, for one block; and AsmFFT of 16 points
// on AVX-512, scaling and reordering by the tables MakeWideTables16 takes
// from the BitRevTable of 16 points.
void FFT16Wide(TAsmComplex* p);
void IFFT16Wide(TAsmComplex* p);
void AsmFFT16Wide(TAsmComplex* data, bool inverse, bool scale, bool reorder, TAsmComplex* buffer);
void MakeWideTables16(const uint16_t* table);

// Start-up's processor check, and the passes' report of what they stored.
void ChooseAsmPathAtStartup();
void AddVectorPathCounts(uint64_t certified, uint64_t fallbacks);
