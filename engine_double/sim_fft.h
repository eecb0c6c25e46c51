#pragma once
// Double-precision mixed-radix FFT engine.
//
// Contract:
//  - Lengths: any N >= 1 whose prime factors do not exceed cMaxPrimeFactor;
//    N <= 0 does nothing. A larger prime factor raises tornel::EMathError
//    before anything is written.
//  - Forward: X[k] = sum_n x[n] * exp(-2*pi*i*k*n/N), unscaled.
//    Inverse: x[n] = (1/N) * sum_k X[k] * exp(+2*pi*i*k*n/N).
//  - Output in natural order. SimFFT works in place on data[0..N-1] and
//    leaves the elements from N on alone; SimForwardFFT/SimInverseFFT accept
//    the same or non-overlapping storage. A call allocates at most one
//    temporary block of N values, released on every exit.
//  - Arithmetic: every formula in x87 extended precision, rounded once to
//    double where its result is stored, so results are reproducible bit for
//    bit. Overflow is not reported here: callers check the result for
//    non-finite values.
//  - No state is kept between calls; calls on separate arrays are independent.
#include <cstdint>
#include <vector>

struct TSimComplex {
    double Re;
    double Im;
};

using TSimComplexArray = std::vector<TSimComplex>;

constexpr int32_t cMaxPrimeFactor = 1021;

void SimFFT(int32_t N, TSimComplexArray& data, bool inverse);
void SimForwardFFT(const TSimComplex* input, TSimComplex* output, int32_t N);
void SimInverseFFT(const TSimComplex* input, TSimComplex* output, int32_t N);
