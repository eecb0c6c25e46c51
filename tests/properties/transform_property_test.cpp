// Randomized checks of both engines in the style of a self-test: linearity,
// impulse response, time shift and the round trip, on random data with fixed
// seeds. They hold for any correct DFT, so they catch wrong twiddles, orders
// and signs at every size without a reference implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>
#include <ostream>

#include "asm_fft.h"
#include "sim_fft.h"

namespace {

using Signal = std::vector<std::complex<long double>>;

// One engine seen as a transform of a signal in natural order. sign is the
// exponent's sign of the forward transform.
struct Engine {
    const char* name;
    int sign;
    long double tolerance;  // on the relative rms error
    Signal (*forward)(const Signal&);
    // Must undo forward including its scale, since RoundTrip compares inverse(forward(x)) with x
    // directly.
    Signal (*inverse)(const Signal&);
};

template <typename Complex, typename Real>
std::vector<Complex> ToBlock(const Signal& x)
{
    std::vector<Complex> block(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        block[i] = {static_cast<Real>(x[i].real()), static_cast<Real>(x[i].imag())};
    return block;
}

template <typename Complex>
Signal FromBlock(const std::vector<Complex>& block)
{
    Signal x(block.size());
    for (size_t i = 0; i < block.size(); ++i)
        x[i] = {block[i].Re, block[i].Im};
    return x;
}

Signal Single(const Signal& x, bool inverse)
{
    // The static initialiser runs InitAsmFFT once, before the first AsmFFT call; the comma
    // expression only supplies a value to store.
    static const bool initialised = (InitAsmFFT(), true);
    (void)initialised;
    auto block = ToBlock<TAsmComplex, float>(x);
    // Works in place: block holds the input before the call and the result after it.
    AsmFFT(block.data(), static_cast<int32_t>(x.size()), inverse, true, true, nullptr);
    return FromBlock(block);
}

Signal Double(const Signal& x, bool inverse)
{
    auto block = ToBlock<TSimComplex, double>(x);
    SimFFT(static_cast<int32_t>(x.size()), block, inverse);
    return FromBlock(block);
}

const Engine kSingle{"single", +1, 2e-6L, [](const Signal& x) { return Single(x, false); },
                     [](const Signal& x) { return Single(x, true); }};
// The sign is opposite to kSingle's, so each engine is checked against its own roots. For n = 2
// the roots are 1 and -1 under either sign.
const Engine kDouble{"double", -1, 1e-12L, [](const Signal& x) { return Double(x, false); },
                     [](const Signal& x) { return Double(x, true); }};

// Root of the summed squared error over the summed squared expected values, so the result doesn't
// depend on signal scale. Both signals must have the same length. A NaN in actual makes the result
// NaN, which fails EXPECT_LT.
long double RmsError(const Signal& actual, const Signal& expected)
{
    long double error = 0, norm = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        error += std::norm(actual[i] - expected[i]);
        norm += std::norm(expected[i]);
    }
    // An all-zero expected signal divides by 1, leaving an absolute error.
    return std::sqrt(error / (norm > 0 ? norm : 1));
}

// Values representable in single precision, so both engines see the same data.
Signal RandomSignal(size_t n, std::mt19937& random)
{
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    Signal x(n);
    for (auto& v : x) {
        const float re = uniform(random);
        const float im = uniform(random);
        v = {re, im};
    }
    return x;
}

std::complex<long double> Root(const Engine& engine, size_t n, size_t k)
{
    // Reducing k first keeps the angle within one turn, so large products j * k lose no precision:
    // n = 8, k = 15 gives 7/8 of a turn.
    const long double angle = engine.sign * 2 * M_PIl * static_cast<long double>(k % n) / n;
    return {std::cos(angle), std::sin(angle)};
}

struct Case {
    const Engine* engine;
    size_t n;
};

// Lets gtest print a failing parameter readably, as in "single, N = 8".
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.engine->name << ", N = " << c.n; }

class TransformProperties : public ::testing::TestWithParam<Case> {
protected:
    const Engine& engine() const { return *GetParam().engine; }
    size_t n() const { return GetParam().n; }
    // Each test gets a new fixture and so restarts from its case's seed, whatever ran before. For
    // n = 2 the seeds are 15841 (single) and 15839 (double).
    std::mt19937 random_{static_cast<unsigned>(GetParam().n * 7919 + GetParam().engine->sign + 2)};
};

TEST_P(TransformProperties, Linearity)
{
    // Both draws advance the same generator, so y differs from x.
    const Signal x = RandomSignal(n(), random_), y = RandomSignal(n(), random_);
    // Scale factors that keep a*x + b*y exact in single precision.
    const long double a = 0.5L, b = -0.25L;
    Signal mix(n());
    for (size_t i = 0; i < n(); ++i)
        mix[i] = a * x[i] + b * y[i];
    const Signal fx = engine().forward(x), fy = engine().forward(y);
    Signal expected(n());
    for (size_t i = 0; i < n(); ++i)
        expected[i] = a * fx[i] + b * fy[i];
    EXPECT_LT(RmsError(engine().forward(mix), expected), engine().tolerance);
}

TEST_P(TransformProperties, ImpulseResponse)
{
    std::uniform_int_distribution<size_t> position(0, n() - 1);
    // The remainder keeps j in range for n = 1, where 1 % 1 is 0.
    for (size_t j : {size_t{0}, 1 % n(), position(random_)}) {
        Signal impulse(n());
        impulse[j] = 1;
        Signal expected(n());
        // An impulse at j transforms to the j-th powers of the roots, unscaled: n = 4, j = 1, sign
        // -1 gives 1, -i, -1, i.
        for (size_t k = 0; k < n(); ++k)
            expected[k] = Root(engine(), n(), j * k);
        EXPECT_LT(RmsError(engine().forward(impulse), expected), engine().tolerance) << "j " << j;
    }
}

// Delaying cyclically by one multiplies output k by Root(k). With the impulse at 0, this ties
// every column of a linear transform to the one before it.
TEST_P(TransformProperties, TimeShift)
{
    const Signal x = RandomSignal(n(), random_);
    Signal shifted(n());
    for (size_t i = 0; i < n(); ++i)
        shifted[(i + 1) % n()] = x[i];
    const Signal fx = engine().forward(x);
    Signal expected(n());
    for (size_t k = 0; k < n(); ++k)
        expected[k] = fx[k] * Root(engine(), n(), k);
    EXPECT_LT(RmsError(engine().forward(shifted), expected), engine().tolerance);
}

// A sign flipped in both directions would still pass here; ImpulseResponse and TimeShift catch
// that.
TEST_P(TransformProperties, RoundTrip)
{
    const Signal x = RandomSignal(n(), random_);
    EXPECT_LT(RmsError(engine().inverse(engine().forward(x)), x), engine().tolerance);
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (size_t n = 2; n <= 16384; n *= 2) {
        cases.push_back({&kSingle, n});
        cases.push_back({&kDouble, n});
    }
    // Sizes for the double engine only: 1, primes such as 1021, prime powers such as 6561 = 3^8,
    // and mixed products. None repeats a size from the loop above, which keeps test names unique.
    for (size_t n : {1, 3, 5, 6, 7, 10, 12, 30, 48, 49, 77, 90, 160, 360, 539, 997, 1000, 1001,
                     1019, 1021, 2000, 2042, 3000, 6561, 10000})
        cases.push_back({&kDouble, n});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Engines, TransformProperties, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores here, giving
                             // names like "double_1000"; the operator<< text would be rejected.
                             return std::string(info.param.engine->name) + "_" +
                                    std::to_string(info.param.n);
                         });

} // namespace
