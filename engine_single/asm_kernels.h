#pragma once
// Fixed, fully unrolled transforms of 2, 4, 8 and 16 points, in place and
// unscaled. A forward kernel takes natural order and leaves frequency k at
// position BitRevTable(N)[k]; an inverse kernel takes that order and leaves
// x[n] = sum_k X[k] exp(-2 pi i nk/N) in natural order.
#include "asm_fft.h"

using TKernel = void (*)(TAsmComplex* block);

void FFT2(TAsmComplex* p);
void FFT4(TAsmComplex* p);
void FFT8(TAsmComplex* p);
void FFT16(TAsmComplex* p);

inline constexpr TKernel IFFT2 = FFT2;
void IFFT4(TAsmComplex* p);
void IFFT8(TAsmComplex* p);
void IFFT16(TAsmComplex* p);
