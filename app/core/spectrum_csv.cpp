// The spectrum's CSV tables: '.' as decimal point, LF line ends, every
// number in the shortest form that reads back to the same value.
#include <charconv>
#include <cmath>

#include "spectrum.h"

namespace tornel {
namespace {

// Turns spectra, averages, spectrograms and signals into CSV text, and streams a run's spectrum to
// an output sink block by block. Rows are built by appending to a string, and numbers go through
// std::to_chars, which ignores the locale. Spectrum and average rows take their frequency from the
// position j alone, so their values must already be in ascending frequency order; the writer class
// reorders each engine result before it appends the rows.
template <typename Number>
void AppendShortest(std::string& out, Number v)
{
    // The longest output is a double such as -2.2250738585072014e-308 with 24 characters, and an
    // int64_t needs at most 20, so the conversion always fits and its error code is not looked at.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

// A value that is a float widened to double is printed as that float.
void AppendValue(std::string& out, double v, bool singlePrecision)
{
    // Without the narrowing, 0.1f would print as 0.10000000149011612 instead of 0.1. The cast
    // loses nothing, because the value came from a float.
    if (singlePrecision)
        AppendShortest(out, static_cast<float>(v));
    else
        AppendShortest(out, v);
}

// Ends a row, with the window's column when there is one.
void EndRow(std::string& out, WindowKind window)
{
    if (window != WindowKind::None) {
        out += ',';
        out += WindowName(window);
    }
    out += '\n';
}

} // namespace

std::string SpectrumCsvHeader(WindowKind window)
{
    std::string header = "block,frequency,re,im,magnitude,phase_deg";
    if (window != WindowKind::None)
        header += ",window";
    return header + '\n';
}

void AppendSpectrumCsvRows(std::string& out, int64_t block, const Complex* ascending, int n,
                           bool singlePrecision, double rate, WindowKind window)
{
    for (int j = 0; j < n; ++j) {
        const Complex z = ascending[j];
        AppendShortest(out, block);
        out += ',';
        AppendShortest(out, Frequency(LowestFrequencyIndex(n) + j, n, rate));
        out += ',';
        AppendValue(out, z.real(), singlePrecision);
        out += ',';
        AppendValue(out, z.imag(), singlePrecision);
        out += ',';
        // Magnitude and phase are worked out in double for both engines, so they are not narrowed:
        // 1+1i gives 1.4142135623730951 after a single-precision run too.
        AppendShortest(out, std::hypot(z.real(), z.imag()));
        out += ',';
        AppendShortest(out, PhaseDegrees(z));
        EndRow(out, window);
    }
}

std::string AverageCsv(const std::vector<double>& magnitudes, double rate, WindowKind window)
{
    const int n = static_cast<int>(magnitudes.size());
    std::string out = "frequency,magnitude";
    if (window != WindowKind::None)
        out += ",window";
    out += '\n';
    for (int j = 0; j < n; ++j) {
        AppendShortest(out, Frequency(LowestFrequencyIndex(n) + j, n, rate));
        out += ',';
        AppendShortest(out, magnitudes[j]);
        EndRow(out, window);
    }
    return out;
}

// Writes one row per block and frequency with the block changing slowest: 3 blocks of 8
// frequencies give 24 rows below the header.
std::string SpectrogramCsv(const Spectrogram& spectrogram)
{
    std::string out = "block,frequency,level_db\n";
    for (int64_t b = 0; b < spectrogram.blocks; ++b) {
        for (size_t f = 0; f < spectrogram.frequencies.size(); ++f) {
            AppendShortest(out, b);
            out += ',';
            AppendShortest(out, spectrogram.frequencies[f]);
            out += ',';
            AppendShortest(out, spectrogram.Level(b, f));
            out += '\n';
        }
    }
    return out;
}

std::string SignalCsv(int64_t block, const Complex* samples, int n, bool singlePrecision,
                      double rate)
{
    std::string out = "block,time,re,im\n";
    for (int i = 0; i < n; ++i) {
        AppendShortest(out, block);
        out += ',';
        // At a rate of 8, sample 2 gets the time 0.25. Without a positive rate the column holds
        // the sample index, which also avoids a division by zero.
        AppendShortest(out, rate > 0 ? i / rate : static_cast<double>(i));
        out += ',';
        AppendValue(out, samples[i].real(), singlePrecision);
        out += ',';
        AppendValue(out, samples[i].imag(), singlePrecision);
        out += '\n';
    }
    return out;
}

// The header goes out here, so it precedes every block. The positions and the buffer are sized
// once from these options, so later blocks must have the same block size.
SpectrumCsvWriter::SpectrumCsvWriter(const RunOptions& options, double rate, OutputSink& out)
    : positions_(AscendingPositions(options)),
      ascending_(static_cast<size_t>(options.blockSize)),
      rate_(rate),
      out_(out)
{
    out_.AppendBlock(SpectrumCsvHeader());
}

void SpectrumCsvWriter::BlockDone(const BlockNumbers& block)
{
    const int n = block.options->blockSize;
    for (int j = 0; j < n; ++j)
        ascending_[j] = ResultAt(block, static_cast<size_t>(positions_[j]));
    text_.clear();
    // A non-null single result marks the single engine, whose values are floats widened to double.
    AppendSpectrumCsvRows(text_, block.index, ascending_.data(), n, block.singleResult != nullptr,
                          rate_);
    out_.AppendBlock(text_);
}

} // namespace tornel
