#pragma once
// What a run computed, arranged for viewing: each block's spectrum in
// ascending order of physical frequency and its signal in time order, the
// quantities shown of them, the strongest peaks, the average over blocks and
// the CSV table.
//
// Frequency convention: a complex tone x[n] = exp(+2*pi*i*f*n/fs) shows at
// +f with either engine and either order. The single engine's forward
// transform has the positive exponent, so its bin k holds frequency -k and,
// without reordering, sits at position BitRevTable[k]; the double engine's
// bin k holds +k. Frequency index m runs from -floor(N/2) to N-1-floor(N/2),
// that is -fs/2 to just below fs/2 for even N. The frequency of m is m/N
// cycles per sample, or m*fs/N Hz when a sample rate is set.
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transform_run.h"
#include "window_function.h"

namespace tornel {

using Complex = std::complex<double>;

// The engine's value at position i of an observed block, widened exactly.
inline Complex ResultAt(const BlockNumbers& block, size_t i)
{
    return block.singleResult ? Complex(block.singleResult[i].Re, block.singleResult[i].Im)
                              : Complex(block.doubleResult[i].Re, block.doubleResult[i].Im);
}

// Where the engine left frequency index m, for m from -floor(N/2) upwards:
// the permutation that puts a spectrum block into ascending order. The
// spectrum of a forward run is its result (reordered by reorderFft), that of
// an inverse run its input (reordered by reorderIfft).
std::vector<int> AscendingPositions(const RunOptions& options);

// The lowest frequency index of a block of n values, -floor(n/2).
inline int LowestFrequencyIndex(int n) { return -(n / 2); }

// Collects a run's blocks (as the run's observer): every value widened
// exactly to double, spectra in ascending frequency, signals in time order.
class RunNumbers : public BlockObserver {
public:
    explicit RunNumbers(const RunOptions& options);
    void BlockDone(const BlockNumbers& block) override;

    const RunOptions& options() const { return options_; }
    int blockSize() const { return options_.blockSize; }
    int64_t blockCount() const { return blockCount_; }
    // Whether the spectrum and the signal hold single-precision values (the
    // CSV prints them as floats): the input always does.
    bool spectrumSingle() const { return !options_.fft64 || options_.inverse; }
    bool signalSingle() const { return !options_.fft64 || !options_.inverse; }
    // Block b's N values: its spectrum in ascending frequency, its signal in
    // time order (a forward run's input, an inverse run's result).
    const Complex* Spectrum(int64_t b) const { return &spectra_[b * options_.blockSize]; }
    const Complex* Signal(int64_t b) const { return &signals_[b * options_.blockSize]; }

private:
    RunOptions options_;
    std::vector<int> positions_;
    int64_t blockCount_ = 0;
    std::vector<Complex> spectra_;
    std::vector<Complex> signals_;
};

// Root mean square of |X| over all blocks of a run, per frequency: the
// square root of the mean of |X|^2, in ascending frequency. With a window,
// of each block's signal through it (WindowedSpectrum).
std::vector<double> AverageMagnitude(const RunNumbers& run, WindowKind window = WindowKind::None);

// A block's spectrum as the view shows it: the run's own numbers, or its
// signal through the window.
std::vector<Complex> ViewedSpectrum(const RunNumbers& run, int64_t block, WindowKind window);

// What is plotted of a spectrum.
enum class Quantity { Magnitude, Amplitude, Phase, Re, Im };

struct SpectrumView {
    Quantity quantity = Quantity::Magnitude;
    bool decibels = false;   // 20*log10 of magnitude or amplitude, floored
    bool oneSided = false;   // frequencies 0 to fs/2 only
    double rate = 0;         // sample rate in Hz; 0: cycles per sample
    WindowKind window = WindowKind::None;  // the window the spectrum went through
};

inline constexpr double kDecibelFloor = -300.0;

// A sample rate as typed: a positive finite number of Hz with ',' or '.' as
// decimal separator and an optional exponent ("44100", "44100,5", "4,41e4"),
// blanks around it ignored; 0 for a blank text (cycles per sample); nothing
// for anything else.
std::optional<double> ParseSampleRate(std::string_view text);

// 20*log10(v), never below kDecibelFloor (zero reads as the floor).
double Decibels(double v);

struct Curve {
    std::vector<double> x;
    std::vector<double> y;
};

// The frequency of index m (or of a point between indices) for block size n.
double Frequency(double m, int n, double rate);

// atan2(Im, Re) in degrees.
double PhaseDegrees(Complex z);

// A block's spectrum as shown: frequency against the quantity. Amplitude is
// |X|/N two-sided and 2|X|/N one-sided (|X|/N at 0 and at fs/2), so a complex
// tone of amplitude A reads A two-sided and a real sine of amplitude A reads
// A one-sided.
Curve SpectrumCurve(const Complex* ascending, int n, const SpectrumView& view);
// The same for magnitudes alone (the average over blocks); Phase, Re and Im
// are not defined for it and are shown as magnitude.
Curve MagnitudeCurve(const std::vector<double>& magnitudes, const SpectrumView& view);

// A signal's real and imaginary parts against time n/fs (or n).
struct SignalCurves {
    std::vector<double> t;
    std::vector<double> re;
    std::vector<double> im;
};
SignalCurves SignalCurve(const Complex* samples, int n, double rate);

struct Peak {
    double frequency;  // refined by a parabola through the dB levels
    double level;      // dB, the parabola's vertex (the flat top: the bin's)
    int bin;           // frequency index of the maximum
};

// Up to `count` strongest local maxima of the magnitudes (ascending
// frequency, circular), within the shown range (one-sided: 0 to fs/2),
// strongest first, and no more than kPeakRange below the strongest: lower
// ones are the rounding noise of a single-precision transform. A maximum
// counts only when it stands kPeakProminence above the higher of the lowest
// levels between it and a stronger one on either side, so the ripples of a
// tone's leakage are no peaks, and only when it rises over the sidelobes
// that a stronger peak leaks through the view's window (3 dB above their
// envelope). Amplitude scaling applies to the level when the view shows
// amplitude.
inline constexpr double kPeakRange = 120.0;
inline constexpr double kPeakProminence = 6.0;
std::vector<Peak> FindPeaks(const std::vector<double>& magnitudes, const SpectrumView& view,
                            int count = 5);
std::vector<double> Magnitudes(const Complex* ascending, int n);

// Every block's spectrum as levels in dB: the magnitude, or the amplitude
// when the view shows it, through the view's window, over the view's
// frequencies. levels holds blocks rows of frequencies.size() values.
struct Spectrogram {
    int64_t blocks = 0;
    std::vector<double> frequencies;
    std::vector<double> levels;
    double Level(int64_t block, size_t frequency) const { return levels[block * frequencies.size() + frequency]; }
};
Spectrogram MakeSpectrogram(const RunNumbers& run, const SpectrumView& view);
// "block,frequency,level_db", one row per block and frequency.
std::string SpectrogramCsv(const Spectrogram& spectrogram);

// The CSV table: "block,frequency,re,im,magnitude,phase_deg" and one row per
// value in ascending frequency. re and im are printed in the shortest form
// that reads back to the same float (single engine) or double; frequency,
// magnitude = hypot(re, im) and phase = atan2(im, re) in degrees are doubles,
// printed the same way.
// A windowed spectrum has a last column "window" with the window's name
// (WindowName) in every row.
std::string SpectrumCsvHeader(WindowKind window = WindowKind::None);
void AppendSpectrumCsvRows(std::string& out, int64_t block, const Complex* ascending, int n,
                           bool singlePrecision, double rate, WindowKind window = WindowKind::None);

// The average over blocks as CSV: "frequency,magnitude" with the root mean
// square magnitude (and "window" as above).
std::string AverageCsv(const std::vector<double>& magnitudes, double rate,
                       WindowKind window = WindowKind::None);
// A signal as CSV: "block,time,re,im".
std::string SignalCsv(int64_t block, const Complex* samples, int n, bool singlePrecision,
                      double rate);

// Writes the CSV table of each block as the run completes it (tornel-cli's
// --spectrum); a forward run only.
class SpectrumCsvWriter : public BlockObserver {
public:
    SpectrumCsvWriter(const RunOptions& options, double rate, OutputSink& out);
    void BlockDone(const BlockNumbers& block) override;

private:
    std::vector<int> positions_;
    std::vector<Complex> ascending_;
    double rate_;
    OutputSink& out_;
    std::string text_;
};

} // namespace tornel
