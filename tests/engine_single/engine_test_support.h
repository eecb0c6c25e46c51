#pragma once
// Shared helpers of the engine tests: blocks, bit patterns and a reference
// discrete Fourier transform evaluated in long double.
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "asm_fft.h"

using Block = std::vector<TAsmComplex>;

inline uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bit-for-bit equality, so that -0 and +0 differ.
inline bool SameBits(const TAsmComplex& a, const TAsmComplex& b)
{
    return Bits(a.Re) == Bits(b.Re) && Bits(a.Im) == Bits(b.Im);
}

// Every power of two the engine takes.
std::vector<int> EngineSizes();

// N values with both parts spread uniformly over [-1, 1], fixed per seed.
Block RandomBlock(int n, unsigned seed);

// X[k] = scale * sum_n x[n] exp(sign 2 pi i nk/N) for the listed k.
std::vector<std::complex<long double>> DirectDft(const Block& x, int sign, long double scale,
                                                 const std::vector<int>& bins);

// sqrt(sum |got[k] - want[k]|^2 / sum |want[k]|^2) over the listed bins.
double RelativeRmsError(const Block& got, const std::vector<std::complex<long double>>& want,
                        const std::vector<int>& bins);
