// The spectrum table against the run's own numbers. The first three bytes
// choose the run's options, the block size and the view; every further four
// bytes are a float, written into the sample text in its shortest form.
// Each completed block's spectrum must be the engine's values rearranged,
// must agree with a direct transform of the block's signal at the frequency
// it is listed under, and must read back from its CSV rows exactly with the
// frequencies ascending; the curves and peaks of every view stay within the
// shown range. A forward run without reordering lists the same spectrum as
// with it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "errors.h"
#include "fuzz_options.h"
#include "spectrum.h"
#include "transform_run.h"

namespace {

using tornel::Complex;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The numbers a run handed out, kept in the engine's order beside the
// spectrum table's own collection of them.
struct Recorder : tornel::OutputSink, tornel::BlockObserver {
    explicit Recorder(const tornel::RunOptions& options) : numbers(options) {}
    void AppendBlock(std::string_view text) override { csv.append(text); }
    void BlockDone(const tornel::BlockNumbers& block) override
    {
        Check(block.index == numbers.blockCount());
        const size_t n = static_cast<size_t>(block.options->blockSize);
        for (size_t i = 0; i < n; ++i) {
            inputs.emplace_back(block.input[i].Re, block.input[i].Im);
            results.push_back(tornel::ResultAt(block, i));
        }
        numbers.BlockDone(block);
    }

    tornel::RunNumbers numbers;
    std::vector<Complex> inputs;
    std::vector<Complex> results;
    std::string csv;
};

// Observes the run for the table and for the CSV writer, which sends its
// rows to the recorder's sink.
struct Fanout : tornel::BlockObserver {
    void BlockDone(const tornel::BlockNumbers& block) override
    {
        for (tornel::BlockObserver* observer : observers)
            if (observer)
                observer->BlockDone(block);
    }
    std::vector<tornel::BlockObserver*> observers;
};

struct DiscardSink : tornel::OutputSink {
    void AppendBlock(std::string_view) override {}
};

void Run(const tornel::RunOptions& options, const std::string& text, Recorder& recorder)
{
    tornel::StringSource input(text);
    DiscardSink output;
    Fanout fanout;
    fanout.observers.push_back(&recorder);
    std::unique_ptr<tornel::SpectrumCsvWriter> writer;
    if (!options.inverse) {
        writer = std::make_unique<tornel::SpectrumCsvWriter>(options, 0.0, recorder);
        fanout.observers.push_back(writer.get());
    }
    try {
        tornel::RunTransform(options, input, output, &fanout);
    } catch (const tornel::Exception&) {
        // Overflow ends the run; the blocks before it are checked.
    }
}

// Without the flag, a float of 2^64 or more, an infinity or a NaN loses the
// top bit of its exponent, which keeps every block clear of overflow; with
// it, an infinity or a NaN reads as 0 and large values may overflow.
std::string SampleText(const uint8_t* data, size_t size, bool numbering, bool anyMagnitude)
{
    std::string text;
    char number[32];
    for (size_t i = 0; i + 8 <= size; i += 8) {
        if (numbering)
            text += "0\t";
        for (size_t part = 0; part < 2; ++part) {
            uint32_t bits;
            std::memcpy(&bits, data + i + 4 * part, sizeof bits);
            if (((bits >> 23) & 0xFF) >= 127 + 64 && !anyMagnitude)
                bits &= ~(1u << 30);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value))
                value = 0;
            text.append(number, std::to_chars(number, number + sizeof number, value).ptr);
            text += part == 0 ? '\t' : '\n';
        }
    }
    return text;
}

// exp(2*pi*i*p/n) for p from 0 to n-1, in long double.
std::vector<std::complex<long double>> RootsOfUnity(int n)
{
    const long double turn = 2 * 3.141592653589793238462643383279502884L / n;
    std::vector<std::complex<long double>> roots;
    for (int p = 0; p < n; ++p)
        roots.emplace_back(std::cos(turn * p), std::sin(turn * p));
    return roots;
}

// Sum over k of values[k] * exp(sign * 2*pi*i * (firstIndex + k) * j / n),
// in long double, beside the sum of the magnitudes that bounds its rounding
// error.
struct Direct {
    std::complex<long double> sum;
    long double bound;
};

Direct DirectSum(const Complex* values, const std::vector<std::complex<long double>>& roots,
                 int sign, int firstIndex, int j)
{
    const long long n = static_cast<long long>(roots.size());
    Direct direct{0, 0};
    for (long long k = 0; k < n; ++k) {
        const long long p = (((firstIndex + k) * j * sign) % n + n) % n;
        const std::complex<long double> value(values[k].real(), values[k].imag());
        direct.sum += value * roots[p];
        direct.bound += std::abs(value);
    }
    return direct;
}

// Rounding of single-precision passes and twiddles stays far below this
// share of the magnitudes' sum; a value listed under the wrong frequency
// does not.
constexpr long double kTolerance = 1e-5L;

bool Near(std::complex<long double> value, const Direct& direct, int n)
{
    return std::abs(value - direct.sum) <= kTolerance * direct.bound + 1e-40L * n;
}

template <typename Number>
Number ReadNumber(std::string_view& row)
{
    const size_t comma = std::min(row.find(','), row.find('\n'));
    Number value{};
    const auto result = std::from_chars(row.data(), row.data() + comma, value);
    Check(result.ec == std::errc() && result.ptr == row.data() + comma);
    row.remove_prefix(comma + 1);
    return value;
}

double ReadValue(std::string_view& row, bool singlePrecision)
{
    return singlePrecision ? ReadNumber<float>(row) : ReadNumber<double>(row);
}

bool Same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads a block's rows off the front of the table.
void CheckCsvRows(std::string_view& rows, int64_t block, const Complex* spectrum, int n,
                  bool singlePrecision)
{
    double previous = -INFINITY;
    for (int j = 0; j < n; ++j) {
        std::string_view row = rows;
        Check(ReadNumber<int64_t>(row) == block);
        const double frequency = ReadNumber<double>(row);
        Check(frequency > previous &&
              Same(frequency, tornel::Frequency(tornel::LowestFrequencyIndex(n) + j, n, 0)));
        previous = frequency;
        Check(Same(ReadValue(row, singlePrecision), spectrum[j].real()));
        Check(Same(ReadValue(row, singlePrecision), spectrum[j].imag()));
        Check(Same(ReadNumber<double>(row), std::hypot(spectrum[j].real(), spectrum[j].imag())));
        Check(Same(ReadNumber<double>(row), tornel::PhaseDegrees(spectrum[j])));
        rows.remove_prefix(rows.find('\n') + 1);
    }
}

// Decibels apply to magnitudes and amplitudes, and the average over blocks
// shows magnitudes whatever the quantity.
void CheckCurve(const tornel::Curve& curve, int n, const tornel::SpectrumView& view,
                bool magnitudes)
{
    const bool decibels = view.decibels && (magnitudes || view.quantity == tornel::Quantity::Magnitude ||
                                            view.quantity == tornel::Quantity::Amplitude);
    const size_t points = static_cast<size_t>(view.oneSided ? n / 2 + 1 : n);
    Check(curve.x.size() == points && curve.y.size() == points);
    Check(std::adjacent_find(curve.x.begin(), curve.x.end(), std::greater_equal<double>()) ==
          curve.x.end());
    for (const double y : curve.y)
        Check(std::isfinite(y) && (!decibels || y >= tornel::kDecibelFloor));
}

void CheckPeaks(const std::vector<double>& magnitudes, const tornel::SpectrumView& view)
{
    const int n = static_cast<int>(magnitudes.size());
    const std::vector<tornel::Peak> peaks = tornel::FindPeaks(magnitudes, view);
    Check(peaks.size() <= 5);
    const int first = view.oneSided ? 0 : tornel::LowestFrequencyIndex(n);
    const int last = view.oneSided ? n / 2 : n - 1 + tornel::LowestFrequencyIndex(n);
    for (size_t i = 0; i < peaks.size(); ++i) {
        Check(std::isfinite(peaks[i].level) && (i == 0 || peaks[i].level <= peaks[i - 1].level));
        Check(peaks[i].frequency >= tornel::Frequency(first - 0.5, n, view.rate) &&
              peaks[i].frequency <= tornel::Frequency(last + 0.5, n, view.rate));
    }
}

void CheckViews(const Recorder& run, uint8_t choice)
{
    const int n = run.numbers.blockSize();
    tornel::SpectrumView view;
    view.quantity = static_cast<tornel::Quantity>(choice % 5);
    view.decibels = choice & 8;
    view.oneSided = choice & 16;
    view.rate = choice & 32 ? 44100 : 0;
    for (int64_t b = 0; b < run.numbers.blockCount(); ++b) {
        CheckCurve(tornel::SpectrumCurve(run.numbers.Spectrum(b), n, view), n, view, false);
        CheckPeaks(tornel::Magnitudes(run.numbers.Spectrum(b), n), view);
        const tornel::SignalCurves signal = tornel::SignalCurve(run.numbers.Signal(b), n, view.rate);
        Check(signal.t.size() == static_cast<size_t>(n));
    }
    if (run.numbers.blockCount() > 0) {
        const std::vector<double> average = tornel::AverageMagnitude(run.numbers);
        CheckCurve(tornel::MagnitudeCurve(average, view), n, view, true);
        CheckPeaks(average, view);
    }
}

void CheckBlocks(const Recorder& run)
{
    const tornel::RunOptions& options = run.numbers.options();
    const int n = options.blockSize;
    const std::vector<int> positions = tornel::AscendingPositions(options);
    std::vector<bool> taken(static_cast<size_t>(n));
    for (const int p : positions) {
        Check(p >= 0 && p < n && !taken[p]);
        taken[p] = true;
    }
    const bool single = run.numbers.spectrumSingle();
    const int lowest = tornel::LowestFrequencyIndex(n);
    const std::vector<std::complex<long double>> roots = RootsOfUnity(n);
    std::string rows;
    for (int64_t b = 0; b < run.numbers.blockCount(); ++b) {
        const Complex* input = &run.inputs[b * n];
        const Complex* result = &run.results[b * n];
        const Complex* spectrum = run.numbers.Spectrum(b);
        const Complex* signal = run.numbers.Signal(b);
        for (int j = 0; j < n; ++j) {
            const Complex& source = options.inverse ? input[positions[j]] : result[positions[j]];
            Check(Same(spectrum[j].real(), source.real()) && Same(spectrum[j].imag(), source.imag()));
            const Complex& sample = options.inverse ? result[j] : input[j];
            Check(Same(signal[j].real(), sample.real()) && Same(signal[j].imag(), sample.imag()));
        }
        // X(m) = sum of x[t] exp(-2*pi*i*m*t/n), and x[t] = 1/n times the sum
        // of X(m) exp(+2*pi*i*m*t/n).
        for (int j = 0; j < n; ++j) {
            if (options.inverse) {
                const Direct direct = DirectSum(spectrum, roots, +1, lowest, j);
                Check(Near(std::complex<long double>(signal[j].real(), signal[j].imag()) * (long double)n,
                           direct, n));
            } else {
                const Direct direct = DirectSum(signal, roots, -1, 0, lowest + j);
                Check(Near(std::complex<long double>(spectrum[j].real(), spectrum[j].imag()), direct, n));
            }
        }
        tornel::AppendSpectrumCsvRows(rows, b, spectrum, n, single, 0.0);
    }
    std::string_view table = rows;
    for (int64_t b = 0; b < run.numbers.blockCount(); ++b)
        CheckCsvRows(table, b, run.numbers.Spectrum(b), n, single);
    if (!options.inverse)
        Check(run.csv == tornel::SpectrumCsvHeader() + rows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    tornel::RunOptions options = OptionsFromFlags(data[0]);
    options.blockSize = SmallBlockSize(options, data[1]);
    const std::string text = SampleText(data + 3, size - 3, options.numbering, data[0] & 32);

    Recorder run(options);
    Run(options, text, run);
    CheckBlocks(run);
    CheckViews(run, data[2]);

    // Reordering moves the single engine's forward values without changing
    // them, so the table lists the same spectrum either way.
    if (!options.fft64 && !options.inverse) {
        tornel::RunOptions other = options;
        other.reorderFft = !options.reorderFft;
        Recorder again(other);
        Run(other, text, again);
        Check(again.numbers.blockCount() == run.numbers.blockCount());
        const size_t values = static_cast<size_t>(run.numbers.blockCount() * options.blockSize);
        Check(values == 0 ||
              std::memcmp(run.numbers.Spectrum(0), again.numbers.Spectrum(0), values * sizeof(Complex)) == 0);
    }
    return 0;
}
