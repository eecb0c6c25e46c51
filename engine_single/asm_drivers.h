#pragma once
// Size drivers for N = 32 to 16384: one level of the split-radix recursion
// unrolled per size and direction. FFTDriver<N> runs the forward pass on the
// whole block, then the forward transforms of the two odd quarters and of the
// first half; IFFTDriver<N> runs the inverse transforms of the first half and
// of the two odd quarters, then the inverse pass. Below 32 points the
// recursion ends in the fixed kernels of 8 and 16 points.
#include "asm_fft.h"

template <int N>
void FFTDriver(TAsmComplex* block);
template <int N>
void IFFTDriver(TAsmComplex* block);
