/*
 * Computes split-radix transforms in place by nesting sizes at compile time: a driver hands the
 * first half and the last two quarters of its block to smaller transforms until 16- or 8-point
 * kernels end the descent. The forward direction splits before it descends, the inverse descends
 * before it combines. The passes read TwiddleTable, so InitAsmFFT has to run first.
 */
#include "asm_drivers.h"

#include "asm_kernels.h"
#include "asm_tables.h"

namespace {

// The transform of a sub-block of n points: a kernel or a smaller driver.
template <int N, class Passes>
void Forward(TAsmComplex* block)
{
    // Chosen at compile time, so the recursion instantiates no driver below 32 points.
    if constexpr (N == 8)
        FFT8(block);
    else if constexpr (N == 16)
        Passes::Forward16(block);
    else
        FFTDriver<N, Passes>(block);
}

template <int N, class Passes>
void Inverse(TAsmComplex* block)
{
    if constexpr (N == 8)
        IFFT8(block);
    else if constexpr (N == 16)
        Passes::Inverse16(block);
    else
        IFFTDriver<N, Passes>(block);
}

} // namespace

template <int N, class Passes>
void FFTDriver(TAsmComplex* block)
{
    // With N = 64, quarter is 16: the quarters start at 32 and 48, the half covers 0 to 31.
    constexpr int quarter = N / 4;
    if constexpr (N <= 512)
        Passes::Forward(block, TwiddleTable<N>, N / 8);
    else
        Passes::ForwardHalf(block, TwiddleTable<N>, N / 8);
    // The two quarters are disjoint; from 512 points on the fourth goes first.
    if constexpr (N < 512) {
        Forward<N / 4, Passes>(block + 2 * quarter);
        Forward<N / 4, Passes>(block + 3 * quarter);
    } else {
        Forward<N / 4, Passes>(block + 3 * quarter);
        Forward<N / 4, Passes>(block + 2 * quarter);
    }
    Forward<N / 2, Passes>(block);
}

template <int N, class Passes>
void IFFTDriver(TAsmComplex* block)
{
    constexpr int quarter = N / 4;
    // All three sub-transforms must finish before the pass below, which combines their outputs.
    Inverse<N / 2, Passes>(block);
    Inverse<N / 4, Passes>(block + 2 * quarter);
    Inverse<N / 4, Passes>(block + 3 * quarter);
    if constexpr (N <= 512)
        Passes::Inverse(block, TwiddleTable<N>, N / 8);
    else
        Passes::InverseHalf(block, TwiddleTable<N>, N / 8);
}

// The forward and the inverse driver of the x87 path, one line per size.
#define INSTANTIATE_DRIVERS(N)                                                                    \
    template void FFTDriver<N, X87Passes>(TAsmComplex*);                                          \
    template void IFFTDriver<N, X87Passes>(TAsmComplex*);
// The template bodies are visible only here, so each size that InitAsmFFT tabulates needs its
// instantiation.
INSTANTIATE_DRIVERS(32)
INSTANTIATE_DRIVERS(64)
template void FFTDriver<32, WidePasses>(TAsmComplex*);
// WidePasses stops at 32 points because InitAsmFFT takes larger AVX-512 routines from
// WideTransformOf.
template void IFFTDriver<32, WidePasses>(TAsmComplex*);
INSTANTIATE_DRIVERS(128)
INSTANTIATE_DRIVERS(256)
INSTANTIATE_DRIVERS(512)
INSTANTIATE_DRIVERS(1024)
INSTANTIATE_DRIVERS(2048)
INSTANTIATE_DRIVERS(4096)
INSTANTIATE_DRIVERS(8192)
INSTANTIATE_DRIVERS(16384)
