#pragma once
// Direct DFT in extended precision and random test data, shared by the
// engine's tests.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "sim_fft.h"

namespace dft_reference {

using Complex = std::complex<long double>;

// sum_n x[n] * exp(sign * 2*pi*i*k*n/N), scaled by `scale`.
inline std::vector<Complex> DirectDft(const TSimComplex* x, int32_t N, int sign,
                                      long double scale = 1)
{
    const long double twoPi = 2 * 3.14159265358979323846264338327950288L;
    std::vector<Complex> roots(N);
    for (int32_t j = 0; j < N; ++j)
        roots[j] = std::polar(1.0L, sign * twoPi * j / N);
    std::vector<Complex> result(N);
    for (int64_t k = 0; k < N; ++k) {
        Complex sum = 0;
        for (int64_t n = 0; n < N; ++n)
            sum += Complex(x[n].Re, x[n].Im) * roots[k * n % N];
        result[k] = sum * scale;
    }
    return result;
}

inline std::vector<Complex> Widened(const TSimComplexArray& x)
{
    std::vector<Complex> result;
    for (const TSimComplex& v : x)
        result.emplace_back(v.Re, v.Im);
    return result;
}

// Largest component difference between a result and its reference.
inline long double MaxError(const TSimComplex* actual, const std::vector<Complex>& expected)
{
    long double error = 0;
    for (size_t k = 0; k < expected.size(); ++k) {
        error = std::max(error, std::fabs(actual[k].Re - expected[k].real()));
        error = std::max(error, std::fabs(actual[k].Im - expected[k].imag()));
    }
    return error;
}

// Components uniform in [-1, 1], the same for every run.
inline TSimComplexArray RandomData(int32_t N, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> component(-1, 1);
    TSimComplexArray data(N);
    for (TSimComplex& v : data) {
        v.Re = component(generator);
        v.Im = component(generator);
    }
    return data;
}

} // namespace dft_reference
