#pragma once
// The split-radix passes and 16-point kernels of the vector path: the same results as the passes
// of asm_passes.h, bit for bit, from AVX2 arithmetic in double precision with
// the x87 evaluation as fallback. Callable only where VectorPathAvailable().
#include <cstdint>

#include "asm_fft.h"

void SplitRadixFwdVector(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixInvVector(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixFwdHalfVector(TAsmComplex* block, const TAsmComplex* table, int count);
void SplitRadixInvHalfVector(TAsmComplex* block, const TAsmComplex* table, int count);

// The 16-point kernels with their split step on the vector path.
void FFT16Vector(TAsmComplex* p);
void IFFT16Vector(TAsmComplex* p);

// Start-up's processor check, and the passes' report of what they stored.
void ChooseAsmPathAtStartup();
void AddVectorPathCounts(uint64_t certified, uint64_t fallbacks);
