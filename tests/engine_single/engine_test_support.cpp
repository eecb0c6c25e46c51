/*
 * Supplies the engine tests with repeatable input and an independent reference to measure results
 * against. A test transforms a random block, evaluates the same bins directly in long double, and
 * reduces the difference to one relative error.
 */
#include "engine_test_support.h"

#include <cmath>
#include <random>

// The engine's tables are built once, before any test runs.
static const bool engineReady = (InitAsmFFT(), true);

std::vector<int> EngineSizes()
{
    std::vector<int> sizes;
    for (int n = 2; n <= 16384; n *= 2)
        sizes.push_back(n);
    return sizes;
}

Block RandomBlock(int n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    Block block(n);
    for (TAsmComplex& value : block) {
        // Re is drawn before Im; swapping the two would change the block that a seed stands for.
        value.Re = uniform(generator);
        value.Im = uniform(generator);
    }
    return block;
}

std::vector<std::complex<long double>> DirectDft(const Block& x, int sign, long double scale,
                                                 const std::vector<int>& bins)
{
    const int n = static_cast<int>(x.size());
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> cosines(n), sines(n);
    for (int m = 0; m < n; ++m) {
        cosines[m] = cosl(2 * pi * m / n);
        sines[m] = sign * sinl(2 * pi * m / n);
    }
    std::vector<std::complex<long double>> result;
    for (int k : bins) {
        long double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            // The exponential has period n, so reducing j * k first lets one table of n angles
            // serve all products: for n = 8, j = 3 and k = 5 use entry 7.
            const int m = static_cast<int>(static_cast<int64_t>(j) * k % n);
            re += x[j].Re * cosines[m] - x[j].Im * sines[m];
            im += x[j].Re * sines[m] + x[j].Im * cosines[m];
        }
        result.emplace_back(scale * re, scale * im);
    }
    return result;
}

double RelativeRmsError(const Block& got, const std::vector<std::complex<long double>>& want,
                        const std::vector<int>& bins)
{
    long double error = 0, norm = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
        // got is indexed by bin number, want by place in the list.
        const std::complex<long double> value(got[bins[i]].Re, got[bins[i]].Im);
        error += std::norm(value - want[i]);
        norm += std::norm(want[i]);
    }
    // The wanted values must not all be zero, or this divides by zero.
    return static_cast<double>(std::sqrt(error / norm));
}
