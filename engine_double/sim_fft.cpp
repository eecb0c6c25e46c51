#include "sim_fft.h"

#include <algorithm>
#include <memory>

#include "errors.h"
#include "sim_complex.h"
#include "sim_factors.h"
#include "sim_passes.h"

namespace {

// A temporary block of N values, left uninitialised because every entry is
// written before it is read.
std::unique_ptr<TSimComplex[]> NewBlock(int32_t N)
{
    return std::unique_ptr<TSimComplex[]>(new TSimComplex[N]);
}

} // namespace

void SimForwardFFT(const TSimComplex* input, TSimComplex* output, int32_t N)
{
    if (N <= 0)
        return;

    TSimFactors factors = SimFactorize(N);
    // Large primes come first, so this one test covers every factor, and it
    // comes before anything is written.
    if (factors.Factor[0] > cMaxPrimeFactor)
        throw tornel::EMathError(
            "Prime factor for FFT length too large. Change value for cMaxPrimeFactor in FFTs unit");
    SimDeriveProducts(N, factors);

    if (input == output) {
        const auto block = NewBlock(N);
        SimPermute(N, factors, input, block.get());
        std::copy(block.get(), block.get() + N, output);
    } else {
        SimPermute(N, factors, input, output);
    }

    for (int32_t j = 0; j < factors.Count; ++j)
        SimTwiddlePass(factors.Before[j], factors.Factor[j], factors.From[j + 1], output);
}

void SimInverseFFT(const TSimComplex* input, TSimComplex* output, int32_t N)
{
    if (N <= 0)
        return;

    // The inverse is the conjugate of the forward transform of the conjugate.
    const auto conjugated = NewBlock(N);
    for (int32_t i = 0; i < N; ++i)
        conjugated[i] = SimMakeComplex(input[i].Re, -input[i].Im);
    SimForwardFFT(conjugated.get(), output, N);

    // Conjugate and scale in one step; s is exact when N is a power of two.
    const double s = double(1.0L / N);
    const double minusS = -s;
    for (int32_t i = 0; i < N; ++i) {
        SimX87::Mul(output[i].Re, s, output[i].Re);
        SimX87::Mul(output[i].Im, minusS, output[i].Im);
    }
}

void SimFFT(int32_t N, TSimComplexArray& data, bool inverse)
{
    if (inverse)
        SimInverseFFT(data.data(), data.data(), N);
    else
        SimForwardFFT(data.data(), data.data(), N);
}
