#include "asm_drivers.h"

#include "asm_kernels.h"
#include "asm_passes.h"
#include "asm_tables.h"

namespace {

// The transform of a sub-block of n points: a kernel or a smaller driver.
template <int N>
void Forward(TAsmComplex* block)
{
    if constexpr (N == 8)
        FFT8(block);
    else if constexpr (N == 16)
        FFT16(block);
    else
        FFTDriver<N>(block);
}

template <int N>
void Inverse(TAsmComplex* block)
{
    if constexpr (N == 8)
        IFFT8(block);
    else if constexpr (N == 16)
        IFFT16(block);
    else
        IFFTDriver<N>(block);
}

} // namespace

template <int N>
void FFTDriver(TAsmComplex* block)
{
    constexpr int quarter = N / 4;
    if constexpr (N <= 512)
        SplitRadixFwd(block, TwiddleTable<N>, N / 8);
    else
        SplitRadixFwdHalf(block, TwiddleTable<N>, N / 8);
    // The two quarters are disjoint; from 512 points on the fourth goes first.
    if constexpr (N < 512) {
        Forward<N / 4>(block + 2 * quarter);
        Forward<N / 4>(block + 3 * quarter);
    } else {
        Forward<N / 4>(block + 3 * quarter);
        Forward<N / 4>(block + 2 * quarter);
    }
    Forward<N / 2>(block);
}

template <int N>
void IFFTDriver(TAsmComplex* block)
{
    constexpr int quarter = N / 4;
    Inverse<N / 2>(block);
    Inverse<N / 4>(block + 2 * quarter);
    Inverse<N / 4>(block + 3 * quarter);
    if constexpr (N <= 512)
        SplitRadixInv(block, TwiddleTable<N>, N / 8);
    else
        SplitRadixInvHalf(block, TwiddleTable<N>, N / 8);
}

// One line per size: the forward and the inverse driver.
template void FFTDriver<32>(TAsmComplex*);    template void IFFTDriver<32>(TAsmComplex*);
template void FFTDriver<64>(TAsmComplex*);    template void IFFTDriver<64>(TAsmComplex*);
template void FFTDriver<128>(TAsmComplex*);   template void IFFTDriver<128>(TAsmComplex*);
template void FFTDriver<256>(TAsmComplex*);   template void IFFTDriver<256>(TAsmComplex*);
template void FFTDriver<512>(TAsmComplex*);   template void IFFTDriver<512>(TAsmComplex*);
template void FFTDriver<1024>(TAsmComplex*);  template void IFFTDriver<1024>(TAsmComplex*);
template void FFTDriver<2048>(TAsmComplex*);  template void IFFTDriver<2048>(TAsmComplex*);
template void FFTDriver<4096>(TAsmComplex*);  template void IFFTDriver<4096>(TAsmComplex*);
template void FFTDriver<8192>(TAsmComplex*);  template void IFFTDriver<8192>(TAsmComplex*);
template void FFTDriver<16384>(TAsmComplex*); template void IFFTDriver<16384>(TAsmComplex*);
