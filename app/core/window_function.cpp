/*
 * Computes cosine-sum windows, their gain and noise figures, a bound on their leakage, and the
 * spectrum of a block seen through them. WindowedSpectrum weights the signal, runs the
 * double-precision engine, puts the bins in ascending frequency and divides by the gain from
 * Figures. The name and sidelobe tables are indexed by the enum's value, so a new window kind must
 * be added to both in the enum's order and to the coefficient switch.
 */
#include "window_function.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "sim_fft.h"
#include "spectrum.h"

namespace tornel {
namespace {

// Cosine-sum coefficients a_0 .. a_4.
struct CosineSum {
    // Stored without signs; WindowCoefficients subtracts the odd terms.
    double a[5];
};

CosineSum Coefficients(WindowKind kind)
{
    switch (kind) {
    case WindowKind::None: return {{1, 0, 0, 0, 0}};
    case WindowKind::Hann: return {{0.5, 0.5, 0, 0, 0}};
    case WindowKind::Hamming: return {{0.54, 0.46, 0, 0, 0}};
    case WindowKind::BlackmanHarris: return {{0.35875, 0.48829, 0.14128, 0.01168, 0}};
    case WindowKind::FlatTop:
        return {{0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}};
    }
    return {{1, 0, 0, 0, 0}};
}

} // namespace

const char* WindowName(WindowKind kind)
{
    static const char* const kNames[] = {"none", "hann", "hamming", "blackman-harris", "flat-top"};
    return kNames[static_cast<int>(kind)];
}

// Distances inside the main lobe are raised to its half width, so the logarithm is 0 and the
// highest sidelobe is returned. For Hann at 20 bins the ratio is 20 / 2 = 10, one decade, giving
// -31.5 - 60 = -91.5 dB. The distance must be passed without a sign, since a negative one counts
// as inside the main lobe.
double SidelobeEnvelope(WindowKind kind, double bins)
{
    struct Sidelobes {
        double highest;    // dB
        double perDecade;  // dB of fall per decade of distance
        double mainLobe;   // half width in bins
    };
    static const Sidelobes kSidelobes[] = {
        {-13.3, 20, 1},  // none
        {-31.5, 60, 2},  // Hann
        {-42.7, 20, 8},  // Hamming: its first sidelobes are about equally high
        {-92.0, 20, 4},  // Blackman-Harris
        {-90.0, 0, 5},   // flat top: barely falling
    };
    const Sidelobes& s = kSidelobes[static_cast<int>(kind)];
    return s.highest - s.perDecade * std::log10(std::max(bins, s.mainLobe) / s.mainLobe);
}

// Dividing by n rather than n - 1 makes the window periodic: Hann with n = 4 gives 0, 0.5, 1, 0.5.
std::vector<double> WindowCoefficients(WindowKind kind, int n)
{
    const CosineSum sum = Coefficients(kind);
    std::vector<double> w(static_cast<size_t>(n));
    constexpr double kTwoPi = 6.283185307179586476925;
    for (int i = 0; i < n; ++i) {
        double v = 0;
        for (int k = 0; k < 5; ++k)
            v += (k % 2 ? -sum.a[k] : sum.a[k]) * std::cos(kTwoPi * k * i / n);
        w[static_cast<size_t>(i)] = v;
    }
    return w;
}

// For that Hann window of 4 the sum is 2 and the sum of squares 1.5, so the gain is 0.5 and the
// noise bandwidth 4 * 1.5 / 4 = 1.5 bins.
WindowFigures Figures(const std::vector<double>& window)
{
    const double n = static_cast<double>(window.size());
    const double sum = std::accumulate(window.begin(), window.end(), 0.0);
    const double squares = std::inner_product(window.begin(), window.end(), window.begin(), 0.0);
    return {sum / n, n * squares / (sum * sum)};
}

std::vector<std::complex<double>> WindowedSpectrum(const std::complex<double>* signal,
                                                   const std::vector<double>& window)
{
    const int n = static_cast<int>(window.size());
    const double gain = Figures(window).coherentGain;
    TSimComplexArray block(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        block[i] = {signal[i].real() * window[i], signal[i].imag() * window[i]};
    SimFFT(n, block, false);
    // The double engine's bin k holds frequency +k.
    std::vector<std::complex<double>> ascending(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        // The remainder of a negative number is negative in C++, hence the added n: with n = 8,
        // frequency -3 becomes -3 + 8 = bin 5, and 3 becomes 11 % 8 = 3.
        const int k = ((LowestFrequencyIndex(n) + j) % n + n) % n;
        ascending[j] = std::complex<double>(block[k].Re, block[k].Im) / gain;
    }
    return ascending;
}

} // namespace tornel
