#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "spectrum.h"
#include "window_function.h"

namespace tornel {
namespace {

// Coherent gain and equivalent noise bandwidth (bins) as tabulated for the
// periodic windows.
TEST(WindowFunction, CoherentGainAndNoiseBandwidthAreTheTextbookValues)
{
    const struct {
        WindowKind kind;
        double gain;
        double bins;
    } cases[] = {
        {WindowKind::None, 1.0, 1.0},
        {WindowKind::Hann, 0.5, 1.5},
        {WindowKind::Hamming, 0.54, 1.3628},
        {WindowKind::BlackmanHarris, 0.35875, 2.0044},
        {WindowKind::FlatTop, 0.2156, 3.7702},
    };
    for (const int n : {64, 4096, 1000}) {
        for (const auto& c : cases) {
            const WindowFigures figures = Figures(WindowCoefficients(c.kind, n));
            EXPECT_NEAR(figures.coherentGain, c.gain, 1e-4) << static_cast<int>(c.kind) << ' ' << n;
            EXPECT_NEAR(figures.noiseBins, c.bins, 1e-4) << static_cast<int>(c.kind) << ' ' << n;
        }
    }
}

// N samples of a real sine of amplitude a at f cycles per block.
std::vector<std::complex<double>> Sine(int n, double f, double a)
{
    std::vector<std::complex<double>> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[i] = a * std::sin(2 * M_PI * f * i / n);
    return x;
}

double OneSidedPeakAmplitude(const std::vector<std::complex<double>>& ascending, int n)
{
    double peak = 0;
    for (int j = n / 2 + 1; j < n; ++j)  // frequencies above zero
        peak = std::max(peak, 2 * std::abs(ascending[j]) / n);
    return peak;
}

// A sine of amplitude A reads A on its bin through every window, and
// between two bins within the window's scalloping loss: the flat top's is
// below 0.01 dB, the plain block's 3.9 dB.
TEST(WindowFunction, AmplitudeIsCorrectedByTheCoherentGain)
{
    const int n = 1024;
    for (const WindowKind kind : {WindowKind::None, WindowKind::Hann, WindowKind::Hamming,
                                  WindowKind::BlackmanHarris, WindowKind::FlatTop}) {
        const std::vector<double> w = WindowCoefficients(kind, n);
        EXPECT_NEAR(OneSidedPeakAmplitude(WindowedSpectrum(Sine(n, 100, 2.5).data(), w), n), 2.5, 1e-9);
    }
    const std::vector<std::complex<double>> between = Sine(n, 100.5, 1.0);
    EXPECT_NEAR(OneSidedPeakAmplitude(WindowedSpectrum(between.data(), WindowCoefficients(WindowKind::FlatTop, n)), n),
                1.0, 0.002);
    EXPECT_NEAR(OneSidedPeakAmplitude(WindowedSpectrum(between.data(), WindowCoefficients(WindowKind::Hann, n)), n),
                std::pow(10, -1.42 / 20), 0.002);
    EXPECT_NEAR(OneSidedPeakAmplitude(WindowedSpectrum(between.data(), WindowCoefficients(WindowKind::None, n)), n),
                2 / M_PI, 0.002);
}

// A complex tone exp(+2*pi*i*m*t/n) lands at +m, as in a run's spectrum.
TEST(WindowFunction, ToneLandsAtItsFrequency)
{
    const int n = 16;
    std::vector<std::complex<double>> tone(n);
    for (int i = 0; i < n; ++i)
        tone[i] = std::polar(1.0, 2 * M_PI * -3 * i / n);
    const std::vector<std::complex<double>> spectrum = WindowedSpectrum(tone.data(), WindowCoefficients(WindowKind::Hann, n));
    EXPECT_NEAR(std::abs(spectrum[-3 - LowestFrequencyIndex(n)]), n, 1e-9);
    EXPECT_NEAR(std::abs(spectrum[-2 - LowestFrequencyIndex(n)]), n / 2.0, 1e-9);  // Hann: half on each neighbour
    EXPECT_NEAR(std::abs(spectrum[0 - LowestFrequencyIndex(n)]), 0.0, 1e-9);
}

// Two real tones with leakage: the peak list holds the two tones, through
// a window or not, and none of the ripples on their skirts.
TEST(WindowFunction, PeaksOfTwoTonesWithLeakageAreTheTones)
{
    const int n = 1024;
    std::vector<std::complex<double>> x = Sine(n, 100.3, 1.0);
    const std::vector<std::complex<double>> second = Sine(n, 237.7, 0.01);
    for (int i = 0; i < n; ++i)
        x[i] += second[i] + 0.2 * std::sin(2 * M_PI * 3.1 * i / n + 1);
    SpectrumView view;
    view.oneSided = true;
    view.rate = 1024;
    for (const WindowKind kind : {WindowKind::None, WindowKind::Hann, WindowKind::Hamming,
                                  WindowKind::BlackmanHarris, WindowKind::FlatTop}) {
        const std::vector<std::complex<double>> spectrum = WindowedSpectrum(x.data(), WindowCoefficients(kind, n));
        view.window = kind;
        const std::vector<Peak> peaks = FindPeaks(Magnitudes(spectrum.data(), n), view);
        // The parabola fits the main lobe of a window far better than the
        // plain block's or the flat top's.
        const double within = kind == WindowKind::None ? 0.5 : kind == WindowKind::FlatTop ? 0.2 : 0.05;
        ASSERT_EQ(peaks.size(), 3u) << static_cast<int>(kind);
        EXPECT_NEAR(peaks[0].frequency, 100.3, within);
        EXPECT_NEAR(peaks[1].frequency, 3.1, 2 * within);
        EXPECT_NEAR(peaks[2].frequency, 237.7, within);
        EXPECT_EQ(peaks[2].bin, 238);
        if (kind == WindowKind::FlatTop) {  // its bins read the tones' levels
            EXPECT_NEAR(peaks[0].level, 20 * std::log10(n / 2.0), 0.01);
        }
    }
    // Leakage ripples: the local maxima of a tone's skirt stand less than
    // 6 dB over the dips beside them.
    const auto decibels = [](double level) { return std::pow(10.0, level / 20); };
    std::vector<double> skirt(64, decibels(-25));
    for (int m = -3; m <= 3; ++m)
        skirt[32 + m] = decibels(-6.0 * std::abs(m));
    for (const int m : {10, 12, 14})
        skirt[32 + m] = decibels(-20);
    skirt[32 + 20] = decibels(-15);  // a real peak: 10 dB over its surroundings
    const std::vector<Peak> peaks = FindPeaks(skirt, SpectrumView());
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].bin, 0);
    EXPECT_EQ(peaks[1].bin, 20);
}

} // namespace
} // namespace tornel
