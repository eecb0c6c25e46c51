#include "sim_factors.h"

#include <cmath>

namespace {

// Radices with butterflies of their own, in the order they are tried.
constexpr int32_t cRadicesLargestFirst[] = {10, 8, 5, 4, 3, 2};

} // namespace

TSimFactors SimFactorize(int32_t N)
{
    // Factors are collected in the order found and reversed at the end, so the
    // large primes found last run first, in the pass that needs no twiddles.
    int32_t found[cSimMaxFactors];
    int32_t count = 0;
    int32_t n = N;
    if (N == 1)
        found[count++] = 1;

    for (const int32_t radix : cRadicesLargestFirst) {
        while (n > 1 && n % radix == 0) {
            found[count++] = radix;
            n /= radix;
        }
    }

    // A trailing 2 and an earlier 8 become two 4s: two radix-4 passes are
    // cheaper than a radix-8 and a radix-2 pass.
    if (count > 0 && found[count - 1] == 2) {
        for (int32_t i = count - 2; i >= 0; --i) {
            if (found[i] == 8) {
                found[i] = 4;
                found[count - 1] = 4;
                break;
            }
        }
    }

    if (n > 1) {
        const auto bound = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
        for (int32_t d = 2; d <= bound; ++d) {
            while (n % d == 0) {
                found[count++] = d;
                n /= d;
            }
        }
        if (n > 1)
            found[count++] = n;
    }

    TSimFactors factors;
    factors.Count = count;
    for (int32_t i = 0; i < count; ++i)
        factors.Factor[i] = found[count - 1 - i];
    return factors;
}

void SimDeriveProducts(int32_t N, TSimFactors& factors)
{
    factors.Before[0] = 1;
    factors.From[0] = N;
    for (int32_t j = 0; j < factors.Count; ++j) {
        factors.From[j + 1] = factors.From[j] / factors.Factor[j];
        if (j + 1 < factors.Count)
            factors.Before[j + 1] = factors.Before[j] * factors.Factor[j];
    }
}

void SimPermute(int32_t N, const TSimFactors& factors, const TSimComplex* x, TSimComplex* y)
{
    // Output position i = c0 + f0*(c1 + f1*(c2 + ...)) takes input k(i), its
    // digits weighted with From[1], From[2], ...: runs of f0 outputs take
    // inputs From[1] apart, and k moves with the higher digits between runs.
    const int32_t* f = factors.Factor;
    const int32_t* from = factors.From;
    int32_t digit[cSimMaxFactors] = {};
    int32_t k = 0; // the input of the run's first output
    for (int32_t i = 0;;) {
        for (int32_t c = 0; c < f[0]; ++c)
            y[i + c] = x[k + c * from[1]];
        i += f[0];
        if (i >= N)
            break;
        // Count the higher digits up; a full turn of digit j moves k back
        // by from[j], and the next digit up carries weight from[j + 2].
        int32_t j = 1;
        ++digit[1];
        k += from[2];
        while (digit[j] >= f[j]) {
            digit[j] = 0;
            k += from[j + 2] - from[j];
            ++j;
            ++digit[j];
        }
    }
}
