#pragma once
// Window functions for the spectrum view: the signal block is multiplied by
// the window and transformed anew with the double-precision engine, so that
// a tone between two bins leaks less and reads its amplitude. These are not
// a run's output values.
#include <complex>
#include <vector>

namespace tornel {

enum class WindowKind { None, Hann, Hamming, BlackmanHarris, FlatTop };

// "none", "hann", "hamming", "blackman-harris", "flat-top".
const char* WindowName(WindowKind kind);

// The periodic (DFT-even) form of the window for a block of n samples:
// w[i] = sum over k of a_k * (-1)^k * cos(2*pi*k*i/n).
std::vector<double> WindowCoefficients(WindowKind kind, int n);

struct WindowFigures {
    double coherentGain;  // mean of w: the factor by which a tone's peak shrinks
    double noiseBins;     // equivalent noise bandwidth in bins: n*sum(w^2)/sum(w)^2
};
WindowFigures Figures(const std::vector<double>& window);

// The highest level, in dB relative to a tone's peak, that the tone's
// leakage through the window reaches at `bins` from it: the window's highest
// sidelobe, falling off at the window's rate beyond its main lobe.
double SidelobeEnvelope(WindowKind kind, double bins);

// The spectrum of signal[0, n) through the window, in ascending frequency
// like a run's (a tone exp(+2*pi*i*f*t) at +f), divided by the window's
// coherent gain so that a tone reads the magnitude it has without a window.
std::vector<std::complex<double>> WindowedSpectrum(const std::complex<double>* signal,
                                                   const std::vector<double>& window);

} // namespace tornel
