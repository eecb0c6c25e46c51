/*
 * Turns the blocks a transform run delivers into curves, spectrograms and peak lists. A
 * permutation is worked out once per run, and each finished block is appended to two flat arrays:
 * its spectrum in ascending frequency and its signal in time order. Later steps read a block's
 * spectrum as stored, or recompute it from the signal through a window, and then take magnitudes.
 * Curves and peaks go by signed frequency index m, which a wrapping lookup maps to an array
 * position. Pointers into the arrays hold only until the next block is appended, since growth can
 * move the storage.
 */
#include "spectrum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tornel {
namespace {

// Position of frequency index m in an ascending block of n values.
int AscendingIndex(int m, int n)
{
    // The second modulo is needed because % keeps the sign of a negative operand. With n = 8 the
    // lowest index is -4, so m = -5 gives -1 and then 7, while m = 4 gives 0: index n/2 shares its
    // value with -n/2.
    return ((m - LowestFrequencyIndex(n)) % n + n) % n;
}

// The frequency indices a view shows: all of them, or 0 to floor(n/2).
struct ShownRange {
    // Both ends are inclusive, so the range holds last - first + 1 indices.
    int first;
    int last;
};

ShownRange Shown(int n, const SpectrumView& view)
{
    // For even n the index n/2 lies one past the ascending block and relies on AscendingIndex
    // wrapping it to the first value.
    if (view.oneSided)
        return {0, n / 2};
    return {LowestFrequencyIndex(n), n - 1 + LowestFrequencyIndex(n)};
}

// The factor that turns |X| into the amplitude of frequency index m.
double AmplitudeScale(int m, int n, const SpectrumView& view)
{
    // One-sided views fold each negative frequency onto its positive partner, hence the factor 2;
    // index 0 and index n/2 have no separate partner. With n = 8, m = 1 to 3 get 2/8, and m = 0
    // and 4 get 1/8.
    const bool edge = m == 0 || 2 * m == n;
    return (view.oneSided && !edge ? 2.0 : 1.0) / n;
}

double ShownValue(double magnitude, int m, int n, const SpectrumView& view)
{
    // The scale must be applied before the logarithm, as it is a factor on the linear magnitude.
    const double v =
        view.quantity == Quantity::Amplitude ? magnitude * AmplitudeScale(m, n, view) : magnitude;
    return view.decibels ? Decibels(v) : v;
}

} // namespace

std::vector<int> AscendingPositions(const RunOptions& options)
{
    const int n = options.blockSize;
    const bool single = !options.fft64;
    const bool reorder = options.inverse ? options.reorderIfft : options.reorderFft;
    // Only the single engine without reordering leaves bit-reversed output, so in the other cases
    // k is itself the position.
    const uint16_t* table = single && !reorder ? BitRevTable(n) : nullptr;
    std::vector<int> positions(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        const int m = LowestFrequencyIndex(n) + j;
        // Brings the signed index into 0..n-1, negated for the single engine's opposite exponent.
        // With n = 8, m = 1 gives k = 7 for the single engine and k = 1 for the double one.
        const int k = ((single ? -m : m) % n + n) % n;
        positions[j] = table ? table[k] : k;
    }
    return positions;
}

RunNumbers::RunNumbers(const RunOptions& options)
    : options_(options), positions_(AscendingPositions(options))
{
}

void RunNumbers::BlockDone(const BlockNumbers& block)
{
    const size_t n = static_cast<size_t>(options_.blockSize);
    const size_t base = spectra_.size();
    spectra_.resize(base + n);
    signals_.resize(base + n);
    auto input = [&block](size_t i) { return Complex(block.input[i].Re, block.input[i].Im); };
    // Taken after both resizes, which may move the storage.
    Complex* spectrum = &spectra_[base];
    Complex* signal = &signals_[base];
    for (size_t i = 0; i < n; ++i) {
        const size_t p = static_cast<size_t>(positions_[i]);
        // An inverse run swaps the roles of input and result. Only the spectrum goes through
        // positions_; the signal is copied index by index.
        spectrum[i] = options_.inverse ? input(p) : ResultAt(block, p);
        signal[i] = options_.inverse ? ResultAt(block, i) : input(i);
    }
    ++blockCount_;
}

std::vector<Complex> ViewedSpectrum(const RunNumbers& run, int64_t block, WindowKind window)
{
    if (window == WindowKind::None)
        return std::vector<Complex>(run.Spectrum(block), run.Spectrum(block) + run.blockSize());
    return WindowedSpectrum(run.Signal(block), WindowCoefficients(window, run.blockSize()));
}

std::vector<double> AverageMagnitude(const RunNumbers& run, WindowKind window)
{
    const int n = run.blockSize();
    const std::vector<double> coefficients = WindowCoefficients(window, n);
    std::vector<double> power(static_cast<size_t>(n), 0.0);
    std::vector<Complex> windowed;
    for (int64_t b = 0; b < run.blockCount(); ++b) {
        const Complex* spectrum = run.Spectrum(b);
        if (window != WindowKind::None) {
            // The window acts on the time signal, so the spectrum is computed anew from it; the
            // stored one does not enter the result. The pointer set below stays valid until
            // windowed is assigned for the next block.
            windowed = WindowedSpectrum(run.Signal(b), coefficients);
            spectrum = windowed.data();
        }
        for (int j = 0; j < n; ++j)
            power[j] += std::norm(spectrum[j]);
    }
    // Magnitudes 3 and 4 in two blocks give sqrt((9 + 16) / 2), about 3.54. The divisor is at
    // least 1, so a run without blocks yields zeros instead of 0/0.
    for (double& p : power)
        p = std::sqrt(p / static_cast<double>(std::max<int64_t>(run.blockCount(), 1)));
    return power;
}

std::optional<double> ParseSampleRate(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return 0.0;
    // digits [separator digits] [e [sign] digits], a digit in the mantissa
    std::string number(text);
    size_t p = 0;
    const auto digits = [&] {
        const size_t from = p;
        while (p < number.size() && number[p] >= '0' && number[p] <= '9')
            ++p;
        return p - from;
    };
    size_t mantissa = digits();
    if (p < number.size() && (number[p] == ',' || number[p] == '.')) {
        // std::from_chars accepts only '.' as decimal separator, whatever the locale, so a comma
        // is replaced in the local copy.
        number[p++] = '.';
        mantissa += digits();
    }
    // This also turns away signs and words such as "inf" and "nan", which std::from_chars could
    // otherwise take: none of them starts with a digit or separator.
    if (mantissa == 0)
        return std::nullopt;
    if (p < number.size() && (number[p] == 'e' || number[p] == 'E')) {
        ++p;
        if (p < number.size() && (number[p] == '+' || number[p] == '-'))
            ++p;
        // Without this test "1e" would be read as 1 with the 'e' left over.
        if (digits() == 0)
            return std::nullopt;
    }
    double rate = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), rate);
    // Both the scan and the conversion must reach the end of the text, so "1,000,5" fails at its
    // second separator. A rate out of double's range fails through error.
    if (p != number.size() || end != number.data() + number.size() || error != std::errc() ||
        !std::isfinite(rate) || rate <= 0)
        return std::nullopt;
    return rate;
}

Spectrogram MakeSpectrogram(const RunNumbers& run, const SpectrumView& view)
{
    // Works on a copy of the view, because levels are in dB whatever the view says and phase, real
    // and imaginary parts fall back to magnitude.
    SpectrumView levels = view;
    levels.decibels = true;
    if (levels.quantity != Quantity::Amplitude)
        levels.quantity = Quantity::Magnitude;
    const int n = run.blockSize();
    const std::vector<double> coefficients = WindowCoefficients(view.window, n);
    Spectrogram spectrogram;
    spectrogram.blocks = run.blockCount();
    std::vector<double> magnitudes;
    std::vector<Complex> windowed;
    for (int64_t b = 0; b < run.blockCount(); ++b) {
        const Complex* spectrum = run.Spectrum(b);
        if (view.window != WindowKind::None) {
            windowed = WindowedSpectrum(run.Signal(b), coefficients);
            spectrum = windowed.data();
        }
        Curve curve = MagnitudeCurve(Magnitudes(spectrum, n), levels);
        // The frequencies are the same for every block, so the first curve supplies them. Moving x
        // leaves y intact for the insert below, which adds one row per block in the order Level
        // indexes.
        if (b == 0) {
            spectrogram.frequencies = std::move(curve.x);
            spectrogram.levels.reserve(spectrogram.frequencies.size() * static_cast<size_t>(run.blockCount()));
        }
        spectrogram.levels.insert(spectrogram.levels.end(), curve.y.begin(), curve.y.end());
    }
    return spectrogram;
}

double Decibels(double v)
{
    // Zero, negative values and NaN all fail v > 0 and read as the floor. A value of 1e-20 would
    // be -400 dB and is raised to -300.
    return v > 0 ? std::max(20.0 * std::log10(v), kDecibelFloor) : kDecibelFloor;
}

double Frequency(double m, int n, double rate)
{
    // Since m is a double, m / n is no integer division: m = 1, n = 8 gives 0.125 cycles per
    // sample, or 6000 Hz at a rate of 48000.
    return rate > 0 ? m * rate / n : m / n;
}

std::vector<double> Magnitudes(const Complex* ascending, int n)
{
    std::vector<double> magnitudes(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        magnitudes[j] = std::abs(ascending[j]);
    return magnitudes;
}

Curve MagnitudeCurve(const std::vector<double>& magnitudes, const SpectrumView& view)
{
    const int n = static_cast<int>(magnitudes.size());
    const ShownRange range = Shown(n, view);
    Curve curve;
    curve.x.reserve(static_cast<size_t>(range.last - range.first + 1));
    curve.y.reserve(curve.x.capacity());
    for (int m = range.first; m <= range.last; ++m) {
        curve.x.push_back(Frequency(m, n, view.rate));
        curve.y.push_back(ShownValue(magnitudes[AscendingIndex(m, n)], m, n, view));
    }
    return curve;
}

Curve SpectrumCurve(const Complex* ascending, int n, const SpectrumView& view)
{
    // The remaining quantities are plotted unscaled, and the view's decibels flag has no effect on
    // them.
    if (view.quantity == Quantity::Magnitude || view.quantity == Quantity::Amplitude)
        return MagnitudeCurve(Magnitudes(ascending, n), view);
    const ShownRange range = Shown(n, view);
    Curve curve;
    for (int m = range.first; m <= range.last; ++m) {
        const Complex z = ascending[AscendingIndex(m, n)];
        curve.x.push_back(Frequency(m, n, view.rate));
        curve.y.push_back(view.quantity == Quantity::Phase ? PhaseDegrees(z)
                          : view.quantity == Quantity::Re  ? z.real()
                                                           : z.imag());
    }
    return curve;
}

double PhaseDegrees(Complex z)
{
    constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
    return std::atan2(z.imag(), z.real()) * kDegreesPerRadian;
}

SignalCurves SignalCurve(const Complex* samples, int n, double rate)
{
    SignalCurves curves;
    curves.t.reserve(static_cast<size_t>(n));
    curves.re.reserve(static_cast<size_t>(n));
    curves.im.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Time starts at 0 for the samples passed in, whatever block they come from.
        curves.t.push_back(rate > 0 ? i / rate : i);
        curves.re.push_back(samples[i].real());
        curves.im.push_back(samples[i].imag());
    }
    return curves;
}

namespace {

// How far the maximum at m stands out: its level over the higher of the
// lowest levels between it and a stronger maximum on each side, or the end of
// the range on a side without one. A side without bins does not count.
template <typename Level>
double Prominence(int m, const ShownRange& range, Level level)
{
    // For levels 0, 10, 4, 20 and the maximum 10, the left side's lowest level is 0 and the right
    // side's is 4 before 20 ends the walk. The higher one, 4, is the base, so the prominence is 6.
    const double top = level(m);
    double base = -std::numeric_limits<double>::infinity();
    for (const int step : {-1, 1}) {
        // An empty side would leave low equal to top and force the prominence to 0, which would
        // rule out a maximum at the edge of the range.
        if (m + step < range.first || m + step > range.last)
            continue;
        double low = top;
        for (int i = m + step; i >= range.first && i <= range.last; i += step) {
            const double l = level(i);
            // Only a strictly higher level ends the walk; an equal one is passed over.
            if (l > top)
                break;
            low = std::min(low, l);
        }
        base = std::max(base, low);
    }
    return top - base;
}

} // namespace

std::vector<Peak> FindPeaks(const std::vector<double>& magnitudes, const SpectrumView& view,
                            int count)
{
    const int n = static_cast<int>(magnitudes.size());
    const ShownRange range = Shown(n, view);
    // With fewer than three values a bin's two neighbours would not be distinct.
    if (n < 3)
        return {};
    // The levels of the shown range and of a bin on either side, once.
    std::vector<double> levels;
    levels.reserve(static_cast<size_t>(range.last - range.first + 3));
    for (int m = range.first - 1; m <= range.last + 1; ++m)
        levels.push_back(Decibels(magnitudes[AscendingIndex(m, n)]));
    // The offset of 1 accounts for the extra bin stored below range.first, so level accepts
    // range.first - 1 to range.last + 1.
    auto level = [&](int m) { return levels[static_cast<size_t>(m - range.first + 1)]; };
    std::vector<Peak> peaks;
    for (int m = range.first; m <= range.last; ++m) {
        const double a = level(m - 1), b = level(m), c = level(m + 1);
        // The strict test on the left and the loose one on the right make a plateau count once, at
        // its lowest bin. A plateau that climbs further to the right also gets through here, but
        // its prominence is 0 and it is dropped below.
        if (!(b > a && b >= c && b > kDecibelFloor))
            continue;
        // Vertex of the parabola through the three levels, kept within half
        // a bin of the maximum.
        const double curvature = a - 2 * b + c;
        // Levels 10, 20, 14 give curvature -16, offset 0.5 * -4 / -16 = 0.125 bins towards the
        // higher neighbour, and a vertex of 20.125 dB.
        const double offset = curvature < 0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
        // The flat top's bins already read a tone's level; a parabola over
        // its flat lobe would overshoot.
        double vertex = view.window == WindowKind::FlatTop ? b : b - 0.25 * (a - c) * offset;
        // Maxima are found on unscaled levels, so the smaller factor at 0 and n/2 cannot create or
        // hide one; the scale is added in dB afterwards and does count in the sorting.
        if (view.quantity == Quantity::Amplitude)
            vertex += 20.0 * std::log10(AmplitudeScale(m, n, view));
        peaks.push_back({Frequency(m + offset, n, view.rate), vertex, m});
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const Peak& p, const Peak& q) { return p.level > q.level; });
    // Strongest first, so that the costlier tests run for few maxima.
    std::vector<Peak> kept;
    for (const Peak& peak : peaks) {
        // The list is sorted, so once a peak is too weak all later ones are too, and the loop can
        // end rather than skip.
        if (kept.size() == static_cast<size_t>(count) ||
            (!kept.empty() && peak.level < kept[0].level - kPeakRange))
            break;
        // Only peaks already kept can mask others. With a kept peak at 60 dB and an envelope of
        // -40 dB at this distance, anything up to 23 dB is taken as leakage.
        const bool leakage = std::any_of(kept.begin(), kept.end(), [&](const Peak& stronger) {
            const double bins = std::abs(peak.bin - stronger.bin);
            return peak.level <= stronger.level + SidelobeEnvelope(view.window, bins) + 3.0;
        });
        // Prominence walks over the bins, so it runs last, and only for peaks that passed the
        // leakage test.
        if (!leakage && Prominence(peak.bin, range, level) >= kPeakProminence)
            kept.push_back(peak);
    }
    return kept;
}

} // namespace tornel
