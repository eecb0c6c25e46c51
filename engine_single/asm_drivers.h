#pragma once
// Size drivers for N = 32 to 16384: one level of the split-radix recursion
// unrolled per size and direction. FFTDriver<N> runs the forward pass on the
// whole block, then the forward transforms of the two odd quarters and of the
// first half; IFFTDriver<N> runs the inverse transforms of the first half and
// of the two odd quarters, then the inverse pass. Below 32 points the
// recursion ends in the fixed kernels of 8 and 16 points.
//
// Passes names the four split-radix passes and the 16-point kernels the
// drivers run: X87Passes, the reference, or WidePasses,
// which store the same bits.
#include "asm_fft.h"
#include "asm_kernels.h"
#include "asm_passes.h"
#include "asm_passes_vector.h"

struct X87Passes {
    static constexpr SplitRadixPass Forward = SplitRadixFwd, Inverse = SplitRadixInv,
                                    ForwardHalf = SplitRadixFwdHalf, InverseHalf = SplitRadixInvHalf;
    static constexpr TKernel Forward16 = FFT16, Inverse16 = IFFT16;
};


// The AVX-512 passes with the AVX-512 16-point kernels of one block, for 32
// points, too few for the leaves of eight blocks at once to fill their lanes.
struct WidePasses {
    static constexpr SplitRadixPass Forward = SplitRadixFwdWide, Inverse = SplitRadixInvWide,
                                    ForwardHalf = SplitRadixFwdHalfWide,
                                    InverseHalf = SplitRadixInvHalfWide;
    static constexpr TKernel Forward16 = FFT16Wide, Inverse16 = IFFT16Wide;
};

template <int N, class Passes = X87Passes>
void FFTDriver(TAsmComplex* block);
template <int N, class Passes = X87Passes>
void IFFTDriver(TAsmComplex* block);
