/*
 * Tests the double-precision transform from the outside, through the in-place SimFFT and the
 * two-buffer SimForwardFFT and SimInverseFFT. Three kinds of evidence are combined: hashes that
 * pin the exact output bits, a direct DFT that bounds the numerical error, and small inputs whose
 * results are known exactly. The remaining tests cover the contract around the numbers: which
 * elements may change, that both interfaces agree, and that a refused length leaves the data
 * untouched. SimFFT overwrites its array, so the tests keep a copy of the input wherever they need
 * it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <ostream>

#include "dft_reference.h"
#include "errors.h"
#include "sim_fft.h"

namespace {

using dft_reference::DirectDft;
using dft_reference::MaxError;
using dft_reference::RandomData;

// Stricter than ==: comparing bytes tells 0 from -0. The sizes are compared first, so memcmp
// cannot run past the shorter array.
bool SameBits(const TSimComplexArray& a, const TSimComplexArray& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(TSimComplex)) == 0;
}

// The engine's results are defined bit for bit. These hashes of its outputs
// come from reference_model.py, an independent model of the same rules in
// exact rational arithmetic, for two signals: 0 complex, 1 real with exact
// zeros (which also checks the signs of zero results).
struct ReferenceCase {
    // Both hashes are taken from the same starting signal; the inverse is not applied to the
    // forward result.
    int32_t N;
    int signal;
    uint64_t forwardHash;
    uint64_t inverseHash;
};

std::ostream& operator<<(std::ostream& os, const ReferenceCase& c)
{
    return os << "N = " << c.N << ", signal " << c.signal;
}

// The included file supplies the initializers, so the number of cases follows from its contents.
const ReferenceCase cReferenceCases[] = {
#include "sim_reference_cases.inc"
};

// Integer arithmetic makes the signal reproducible outside C++; just the final division rounds. At
// n = 0 the parts are (13 - 1001) / 997 and (7 - 999) / 1009. The index is 64-bit because n *
// 104729 exceeds int32_t from n = 20506 on. Changing a constant here invalidates the stored
// hashes.
TSimComplexArray TestSignal(int32_t N, int signal)
{
    TSimComplexArray x(N);
    for (int64_t n = 0; n < N; ++n) {
        const double re = double((n * 7919 + 13) % 2003 - 1001) / 997.0;
        const double im = double((n * 104729 + 7) % 1999 - 999) / 1009.0;
        x[n] = signal == 0 ? TSimComplex{re, im} : TSimComplex{n % 3 == 0 ? 0.0 : re, 0.0};
    }
    return x;
}

// 64-bit FNV-1a over the raw bytes, xor before multiply, with the product wrapping modulo 2^64 as
// unsigned arithmetic does. Because bytes are hashed, a zero of the wrong sign changes the result,
// and so would a different byte order.
uint64_t Fnv1a(const TSimComplexArray& values)
{
    uint64_t hash = 0xCBF29CE484222325u;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (size_t i = 0; i < values.size() * sizeof(TSimComplex); ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3u;
    return hash;
}

class SimFFTReferenceTest : public testing::TestWithParam<ReferenceCase> {};

TEST_P(SimFFTReferenceTest, MatchesTheReferenceModelBitForBit)
{
    const ReferenceCase& c = GetParam();
    TSimComplexArray forward = TestSignal(c.N, c.signal);
    SimFFT(c.N, forward, false);
    EXPECT_EQ(c.forwardHash, Fnv1a(forward));

    TSimComplexArray inverse = TestSignal(c.N, c.signal);
    SimFFT(c.N, inverse, true);
    EXPECT_EQ(c.inverseHash, Fnv1a(inverse));
}

INSTANTIATE_TEST_SUITE_P(Lengths, SimFFTReferenceTest, testing::ValuesIn(cReferenceCases),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                             return std::to_string(info.param.N) + "_signal" +
                                    std::to_string(info.param.signal);
                         });

class SimFFTAccuracyTest : public testing::TestWithParam<int32_t> {};

// The reference for the inverse uses the positive exponent and the factor 1/N, which fixes both
// conventions. The last step feeds the computed forward result back in, so its error includes that
// of both directions.
TEST_P(SimFFTAccuracyTest, ForwardInverseAndRoundTripMatchDirectDft)
{
    const int32_t N = GetParam();
    const TSimComplexArray input = RandomData(N, 100 + N);

    TSimComplexArray forward = input;
    SimFFT(N, forward, false);
    EXPECT_LT(MaxError(forward.data(), DirectDft(input.data(), N, -1)), 1e-11);

    TSimComplexArray inverse = input;
    SimFFT(N, inverse, true);
    EXPECT_LT(MaxError(inverse.data(), DirectDft(input.data(), N, +1, 1.0L / N)), 1e-11);

    SimFFT(N, forward, true);
    EXPECT_LT(MaxError(forward.data(), dft_reference::Widened(input)), 1e-12);
}

// The lengths mix primes (7, 997, 1019, 1021), products of odd primes (49, 77, 1001 = 7 * 11 *
// 13), powers and products of small radices, and 2042 = 2 * 1021. The direct DFT costs N * N
// terms, about 4.2 million at 2042, which argues against much longer entries.
INSTANTIATE_TEST_SUITE_P(Lengths, SimFFTAccuracyTest,
                         testing::Values(7, 49, 77, 997, 1000, 1001, 1019, 1021, 1024, 2000, 2042),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return "N" + std::to_string(info.param);
                         });

TEST(SimFFT, ShortLengths)
{
    TSimComplexArray one = {{0.25, -3}};
    SimFFT(1, one, false);
    EXPECT_TRUE(SameBits({{0.25, -3}}, one));
    SimFFT(1, one, true);
    EXPECT_TRUE(SameBits({{0.25, -3}}, one));

    // Forward gives the sum (1 + 3, 2 + 5) and the difference (1 - 3, 2 - 5). The inverse halves
    // the sum and difference of those, and no step rounds, so bits can be compared.
    TSimComplexArray two = {{1, 2}, {3, 5}};
    SimFFT(2, two, false);
    EXPECT_TRUE(SameBits({{4, 7}, {-2, -3}}, two));
    SimFFT(2, two, true);
    EXPECT_TRUE(SameBits({{1, 2}, {3, 5}}, two));

    // A length of 0 leaves a non-empty array unchanged, and must also cope with an array that has
    // no elements.
    TSimComplexArray untouched = {{1, 2}};
    SimFFT(0, untouched, false);
    SimFFT(0, untouched, true);
    EXPECT_TRUE(SameBits({{1, 2}}, untouched));
    TSimComplexArray empty;
    SimFFT(0, empty, false);
}

TEST(SimFFT, ImpulseAndConstantAreExact)
{
    for (const int32_t N : {8, 12, 1000, 1001, 2042}) {
        TSimComplexArray impulse(N, TSimComplex{0, 0});
        impulse[0] = {1, 0};

        TSimComplexArray forward = impulse;
        SimFFT(N, forward, false);
        // The comparison is by bits, so the imaginary zeros must be positive.
        EXPECT_TRUE(SameBits(TSimComplexArray(N, TSimComplex{1, 0}), forward)) << N;

        // The inverse is scaled once, by the double nearest to 1/N.
        TSimComplexArray inverse = impulse;
        SimFFT(N, inverse, true);
        for (const TSimComplex& v : inverse) {
            // Scaling in several steps, say by 1/10 for each of the three radices of 1000, could
            // round differently from this single factor.
            EXPECT_EQ(double(1.0L / N), v.Re) << N;
            EXPECT_EQ(0, v.Im) << N;
        }
    }

    // Eight ones add up to 8 at frequency 0 and must cancel exactly elsewhere.
    TSimComplexArray ones(8, TSimComplex{1, 0});
    SimFFT(8, ones, false);
    for (size_t k = 0; k < ones.size(); ++k) {
        EXPECT_EQ(k == 0 ? 8 : 0, ones[k].Re) << k;
        EXPECT_EQ(0, ones[k].Im) << k;
    }
}

// The array has 17 elements and N is 12. The head must match a transform of a 12-element array, so
// the tail does not influence it, and the five tail values must keep their bits.
TEST(SimFFT, TransformsOnlyTheFirstNElements)
{
    const int32_t N = 12;
    const TSimComplexArray input = RandomData(N + 5, 5);
    TSimComplexArray data = input;
    SimFFT(N, data, false);

    TSimComplexArray head(input.begin(), input.begin() + N);
    SimFFT(N, head, false);
    EXPECT_TRUE(SameBits(head, TSimComplexArray(data.begin(), data.begin() + N)));
    EXPECT_TRUE(SameBits(TSimComplexArray(input.begin() + N, input.end()),
                         TSimComplexArray(data.begin() + N, data.end())));
}

TEST(SimFFT, DistinctOutputGivesTheSameBitsAndLeavesTheInput)
{
    for (const int32_t N : {60, 77}) {
        const TSimComplexArray input = RandomData(N, 9);
        for (const bool inverse : {false, true}) {
            TSimComplexArray source = input;
            TSimComplexArray output(N);
            // These functions take the length last, whereas SimFFT takes it first.
            if (inverse)
                SimInverseFFT(source.data(), output.data(), N);
            else
                SimForwardFFT(source.data(), output.data(), N);
            EXPECT_TRUE(SameBits(input, source));

            TSimComplexArray inPlace = input;
            SimFFT(N, inPlace, inverse);
            EXPECT_TRUE(SameBits(inPlace, output)) << N << " inverse " << inverse;
        }
    }
}

TEST(SimFFT, RejectsPrimeFactorsAboveTheLimitBeforeWriting)
{
    // 1031 is the next prime after 1021, which the accuracy test accepts, so the two tests
    // together pin the limit between them. 2062 = 2 * 1031 and 3 * 1033 hide the large prime
    // behind a small factor.
    for (const int32_t N : {1031, 2062, 3 * 1033}) {
        const TSimComplexArray input = RandomData(N, 3);
        for (const bool inverse : {false, true}) {
            TSimComplexArray data = input;
            try {
                SimFFT(N, data, inverse);
                // ADD_FAILURE records the problem without leaving the loop, so the data comparison
                // below still runs.
                ADD_FAILURE() << N << " was accepted";
            } catch (const tornel::EMathError& error) {
                EXPECT_STREQ("Prime factor for FFT length too large. "
                             "Change value for cMaxPrimeFactor in FFTs unit",
                             error.what());
            }
            EXPECT_TRUE(SameBits(input, data)) << N;
        }

        // The fill value shows whether the output buffer was written before the exception.
        TSimComplexArray output(N, TSimComplex{7, 7});
        EXPECT_THROW(SimForwardFFT(input.data(), output.data(), N), tornel::EMathError);
        EXPECT_TRUE(SameBits(TSimComplexArray(N, TSimComplex{7, 7}), output)) << N;
    }
}

} // namespace
