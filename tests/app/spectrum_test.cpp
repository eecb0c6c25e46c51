/*
 * Checks the path from sample text to spectrum displays. Tone makes a signal whose spectrum is
 * known, Observe runs it through the transform with a RunNumbers as observer, and the tests
 * compare the curves, peaks, averages and spectrograms drawn from those numbers with values worked
 * out by hand. The tone tests run once per engine setting, so differing output orders must lead to
 * the same spectrum. Further tests feed magnitudes, typed sample rates or small tables straight to
 * the functions, and the CSV tests attach a SpectrumCsvWriter to the run in place of RunNumbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "run_helpers.h"
#include "spectrum.h"

namespace tornel::test_support {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Sample text of a tone A*exp(+2*pi*i*f*n/fs) (complex) or A*cos(...) (real),
// with f in cycles per sample.
std::string Tone(int samples, double amplitude, double cyclesPerSample, bool complex)
{
    std::string text;
    char line[64];
    for (int i = 0; i < samples; ++i) {
        const double angle = 2 * kPi * cyclesPerSample * i;
        // Nine significant digits are enough to carry a single-precision number through text
        // unchanged.
        std::snprintf(line, sizeof line, "%.9g %.9g\r\n", amplitude * std::cos(angle),
                      complex ? amplitude * std::sin(angle) : 0.0);
        text += line;
    }
    return text;
}

RunNumbers Observe(const RunOptions& options, const std::string& text)
{
    RunText(options, "");  // the single engine's tables
    // The numbers are collected block by block during the run. The text output goes to a sink that
    // is then dropped.
    RunNumbers numbers(options);
    StringSource source(text);
    StringSink sink;
    RunTransform(options, source, sink, &numbers);
    return numbers;
}

struct EngineCase {
    const char* name;
    bool fft64;
    bool reorder;
};

// Lets gtest show the engine's name when a case fails, rather than the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const EngineCase& c) { return os << c.name; }

class ToneLandsAtItsFrequency : public ::testing::TestWithParam<EngineCase> {
protected:
    RunOptions Options(int n, bool inverse = false) const
    {
        RunOptions options;
        options.blockSize = n;
        options.fft64 = GetParam().fft64;
        // Both directions get the same order, so the output of a forward run can serve as the
        // input of an inverse one even when it is left scrambled.
        options.reorderFft = options.reorderIfft = GetParam().reorder;
        options.inverse = inverse;
        return options;
    }
};

// The amplitude curve's value at frequency f, and that it is the only
// nonzero value (within rounding).
void ExpectLine(const Curve& curve, double f, double amplitude)
{
    // The frequencies are compared exactly, so f must come out as the very number on the curve. If
    // it is not there, the tone's own point is held against 0 and the check fails.
    for (size_t j = 0; j < curve.x.size(); ++j) {
        if (curve.x[j] == f)
            EXPECT_NEAR(curve.y[j], amplitude, 1e-5 * amplitude) << "at " << f;
        else
            EXPECT_NEAR(curve.y[j], 0.0, 1e-5 * amplitude) << "at " << curve.x[j];
    }
}

TEST_P(ToneLandsAtItsFrequency, ComplexToneTwoSidedInBinsAndHz)
{
    const int n = 64;
    // For 64 bins, -32 and 31 are the two ends of the two-sided axis. A whole number of cycles per
    // block puts the tone on one bin, with nothing leaking into the others.
    for (int m : {-32, -5, 0, 3, 31}) {
        const RunNumbers run = Observe(Options(n), Tone(n, 2.5, double(m) / n, true));
        ASSERT_EQ(run.blockCount(), 1);
        SpectrumView view;
        view.quantity = Quantity::Amplitude;
        const Curve bins = SpectrumCurve(run.Spectrum(0), n, view);
        ASSERT_EQ(bins.x.front(), -0.5);
        ExpectLine(bins, double(m) / n, 2.5);

        view.rate = 8000;
        // At 8000 Hz, 64 bins lie 125 Hz apart, so m = 3 is expected at 375 Hz.
        ExpectLine(SpectrumCurve(run.Spectrum(0), n, view), m * 125.0, 2.5);
        const std::vector<Peak> peaks = FindPeaks(Magnitudes(run.Spectrum(0), n), view);
        ASSERT_FALSE(peaks.empty());
        EXPECT_NEAR(peaks[0].frequency, m * 125.0, 1e-6);
        // Peak levels are in dB although the view does not ask for decibels: amplitude 2.5 reads
        // about 7.96.
        EXPECT_NEAR(peaks[0].level, 20 * std::log10(2.5), 1e-4);
    }
}

TEST_P(ToneLandsAtItsFrequency, RealSineReadsItsAmplitudeOneSided)
{
    const int n = 256;
    SpectrumView view;
    view.quantity = Quantity::Amplitude;
    view.oneSided = true;
    view.rate = 1024;
    // A real tone splits evenly between +10 and -10 cycles per block, 0.375 each. The one-sided
    // view has to double the line to read 0.75. Bins are 1024 / 256 = 4 Hz apart, which puts bin
    // 10 at 40 Hz.
    const RunNumbers run = Observe(Options(n), Tone(n, 0.75, 10.0 / n, false));
    const Curve curve = SpectrumCurve(run.Spectrum(0), n, view);
    // Bins 0 to n/2 with both ends included: 129 points, the last at half the rate, 512 Hz.
    ASSERT_EQ(curve.x.size(), size_t(n / 2 + 1));
    EXPECT_EQ(curve.x.back(), 512.0);
    ExpectLine(curve, 40.0, 0.75);

    view.decibels = true;
    const std::vector<Peak> peaks = FindPeaks(Magnitudes(run.Spectrum(0), n), view);
    ASSERT_FALSE(peaks.empty());
    EXPECT_NEAR(peaks[0].frequency, 40.0, 1e-6);
    for (size_t i = 1; i < peaks.size(); ++i)
        EXPECT_LT(peaks[i].level, -100);  // rounding noise
    EXPECT_NEAR(peaks[0].level, 20 * std::log10(0.75), 1e-4);
}

// An inverse run shows its result against time and its input as the
// spectrum: a line at +m in the input gives exp(+2*pi*i*m*n/N).
TEST_P(ToneLandsAtItsFrequency, InverseRunOfALineGivesTheTone)
{
    const int n = 32, m = 5;
    // The forward run's text, a single line at bin 5, becomes the input of the inverse run. The
    // tone has to come back with amplitude 1, so the two runs together must not change the scale.
    const std::string spectrumText = RunText(Options(n), Tone(n, 1.0, double(m) / n, true)).output;
    const RunNumbers inverse = Observe(Options(n, true), spectrumText);
    const Complex* signal = inverse.Signal(0);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(signal[i].real(), std::cos(2 * kPi * m * i / n), 1e-5) << i;
        EXPECT_NEAR(signal[i].imag(), std::sin(2 * kPi * m * i / n), 1e-5) << i;
    }
    // A default view has no sample rate, so the peak is given in cycles per sample: 5 / 32 =
    // 0.15625.
    const std::vector<Peak> peaks = FindPeaks(Magnitudes(inverse.Spectrum(0), n), SpectrumView());
    ASSERT_FALSE(peaks.empty());
    EXPECT_NEAR(peaks[0].frequency, double(m) / n, 1e-9);
}

const EngineCase kEngines[] = {
    {"SingleReordered", false, true},
    {"SingleScrambled", false, false},
    {"Double", true, true},
};

// The names become part of the test names, so they must be unique and made of characters gtest
// accepts.
INSTANTIATE_TEST_SUITE_P(Engines, ToneLandsAtItsFrequency, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Spectrum, OddLengthsRunSymmetrically)
{
    RunOptions options;
    options.blockSize = 5;
    options.fft64 = true;
    const RunNumbers run = Observe(options, Tone(5, 1.0, -2.0 / 5, true));
    const Curve curve = SpectrumCurve(run.Spectrum(0), 5, SpectrumView());
    // Five bins run from -2/5 to 2/5. There is no bin at -1/2 as with even lengths.
    EXPECT_EQ(curve.x, (std::vector<double>{-0.4, -0.2, 0.0, 0.2, 0.4}));
    // The default view leaves magnitudes unscaled, so amplitude 1 over 5 samples reads 5.
    ExpectLine(curve, -0.4, 5.0);
}

TEST(Spectrum, AverageIsTheRootMeanSquareOverBlocks)
{
    RunOptions options;
    options.blockSize = 2;
    // Block sums (DC) 3 and 4i; differences 1 and 0.
    const RunNumbers run = Observe(options, "1 0 2 0  0 2 0 2  7");
    // The trailing 7 does not fill a block and must not count.
    ASSERT_EQ(run.blockCount(), 2);
    const std::vector<double> average = AverageMagnitude(run);
    // Ascending: frequency -1/2 first, then 0.
    EXPECT_DOUBLE_EQ(average[0], std::sqrt(0.5));
    // The blocks' DC magnitudes 3 and 4 give sqrt((9 + 16) / 2). A plain mean would give 3.5.
    EXPECT_DOUBLE_EQ(average[1], std::sqrt(12.5));
}

// A complex chirp sweeping 0 to 0.45 cycles per sample over 64 blocks of
// 64: each block's strongest level lies where the chirp is in its middle.
TEST(Spectrum, SpectrogramRidgeFollowsAChirp)
{
    const int n = 64, blocks = 64;
    const double sweep = 0.45 / (n * blocks);  // cycles per sample gained per sample
    std::string text;
    char line[64];
    for (int t = 0; t < n * blocks; ++t) {
        // The frequency is the phase's slope over 2 pi, so a phase of pi * sweep * t * t gives
        // sweep * t cycles per sample at sample t.
        const double angle = kPi * sweep * t * t;
        std::snprintf(line, sizeof line, "%.9g %.9g\n", std::cos(angle), std::sin(angle));
        text += line;
    }
    RunOptions options;
    options.blockSize = n;
    options.fft64 = true;
    const RunNumbers run = Observe(options, text);
    SpectrumView view;
    view.window = WindowKind::Hann;
    view.rate = 6400;
    const Spectrogram spectrogram = MakeSpectrogram(run, view);
    ASSERT_EQ(spectrogram.blocks, blocks);
    ASSERT_EQ(spectrogram.frequencies.size(), size_t(n));
    for (int b = 0; b < blocks; ++b) {
        size_t ridge = 0;
        for (size_t f = 0; f < spectrogram.frequencies.size(); ++f)
            if (spectrogram.Level(b, f) > spectrogram.Level(b, ridge))
                ridge = f;
        // The tolerance is one bin, 6400 / 64 = 100 Hz. The middle of block 0 is sample 32, where
        // the chirp is at 22.5 Hz.
        EXPECT_NEAR(spectrogram.frequencies[ridge], sweep * (n * b + n / 2) * 6400, 100.0) << "block " << b;
        // Amplitude 1 on a bin gives 64, or 36.1 dB. The 3 dB leave room for a chirp between bins,
        // but not for the 6 dB a Hann window takes off if its gain is not made up for.
        EXPECT_NEAR(spectrogram.Level(b, ridge), 20 * std::log10(n), 3.0) << "block " << b;
    }
    const std::string csv = SpectrogramCsv(spectrogram);
    EXPECT_EQ(csv.rfind("block,frequency,level_db\n0,-3200,", 0), 0u) << csv.substr(0, 60);
    // One header line and 64 * 64 levels make 4097 lines.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + n * blocks);
}

TEST(Spectrum, SampleRateReadsEitherDecimalSeparator)
{
    // Either separator may be used, but only one of them and only once. Blank text is accepted and
    // gives 0, while a typed zero is refused, as are negative, infinite and overflowing values,
    // hexadecimal and trailing text.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"44100", 44100.0}, {"44100,5", 44100.5}, {"44100.5", 44100.5}, {" 4,41e4\t", 44100.0},
        {",5", 0.5}, {"1e-3", 0.001}, {"", 0.0}, {"  ", 0.0},
        {"44 100", std::nullopt}, {"1,000.5", std::nullopt}, {"-5", std::nullopt}, {"0", std::nullopt},
        {"0,0", std::nullopt}, {"1e400", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"0x10", std::nullopt}, {"1e", std::nullopt}, {",", std::nullopt}, {"44100 Гц", std::nullopt},
    };
    for (const auto& [text, rate] : cases)
        EXPECT_EQ(ParseSampleRate(text), rate) << text;
}

TEST(Spectrum, DecibelsHaveAFloor)
{
    EXPECT_EQ(Decibels(0.0), kDecibelFloor);
    EXPECT_EQ(Decibels(1e-200), kDecibelFloor);
    EXPECT_DOUBLE_EQ(Decibels(100.0), 40.0);
}

// Levels on an exact parabola in dB: the vertex is found between the bins.
TEST(Spectrum, PeaksAreRefinedByAParabolaThroughTheLevels)
{
    // Index 8 is frequency 0, so bin m sits at 8 + m. The background of 1e-3, or -60 dB, is flat
    // and must not yield peaks of its own.
    std::vector<double> magnitudes(16, 1e-3);
    auto parabola = [](double m, double vertex, double top) {
        return std::pow(10.0, (top - 6 * (m - vertex) * (m - vertex)) / 20);
    };
    // Three points fix the parabola. Its levels at bins 2, 3 and 4 are 9.86, 19.46 and 17.06 dB,
    // so bin 3 is strongest and the vertex found must be 3.3, at 20 dB.
    for (int m = 2; m <= 4; ++m)
        magnitudes[8 + m] = parabola(m, 3.3, 20);
    for (int m = -6; m <= -4; ++m)
        magnitudes[8 + m] = parabola(m, -4.8, 10);
    const std::vector<Peak> peaks = FindPeaks(magnitudes, SpectrumView());
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0].frequency, 3.3 / 16, 1e-12);
    EXPECT_NEAR(peaks[0].level, 20, 1e-9);
    EXPECT_NEAR(peaks[1].frequency, -4.8 / 16, 1e-12);
    EXPECT_NEAR(peaks[1].level, 10, 1e-9);

    SpectrumView oneSided;
    oneSided.oneSided = true;
    // The peak at -4.8 lies at a negative frequency, which the one-sided view leaves out.
    EXPECT_EQ(FindPeaks(magnitudes, oneSided).size(), 1u);
    EXPECT_TRUE(FindPeaks(std::vector<double>(16, 0.0), SpectrumView()).empty());
}

TEST(Spectrum, AtMostFivePeaksStrongestFirst)
{
    std::vector<double> magnitudes(64, 0.0);
    // Eight lone peaks at indices 4, 11 and so on to 53, with heights 1 to 8. The neighbours on
    // both sides are equal, so refining leaves each vertex on its bin and its level unchanged.
    // Heights 8 down to 4 remain.
    for (int i = 0; i < 8; ++i)
        magnitudes[4 + 7 * i] = i + 1;
    const std::vector<Peak> peaks = FindPeaks(magnitudes, SpectrumView());
    ASSERT_EQ(peaks.size(), 5u);
    for (size_t i = 0; i < peaks.size(); ++i)
        EXPECT_NEAR(peaks[i].level, 20 * std::log10(8.0 - i), 1e-9);
}

struct CsvCase {
    const char* name;
    bool fft64;
    double rate;
    const char* input;
    const char* csv;
};

std::ostream& operator<<(std::ostream& os, const CsvCase& c) { return os << c.name; }

class SpectrumCsv : public ::testing::TestWithParam<CsvCase> {};

TEST_P(SpectrumCsv, WritesEveryBlockInAscendingFrequency)
{
    const CsvCase& c = GetParam();
    RunOptions options;
    options.blockSize = 2;
    options.fft64 = c.fft64;
    RunText(options, "");
    StringSource source(c.input);
    StringSink text, csv;
    // The writer watches the run as its observer and has a sink of its own, apart from the
    // transform's text. The header is due even when no block is completed, as the Empty case
    // shows.
    SpectrumCsvWriter writer(options, c.rate, csv);
    RunTransform(options, source, text, &writer);
    EXPECT_EQ(csv.text, c.csv);
}

// In TwoBlocks the first block holds 1+2i and 3+4i: the difference -2-2i goes to -0.5, the sum
// 4+6i to 0. In the last two cases 0.1 is held in single precision. The single engine's parts
// print as the shortest text for a float, 0.1, while magnitudes, and the double engine's parts,
// print as doubles and show 0.10000000149011612.
const CsvCase kCsvCases[] = {
    {"Empty", false, 0, "", "block,frequency,re,im,magnitude,phase_deg\n"},
    {"TwoBlocks", false, 0, "1 2 3 4 2 2 -1 -2",
     "block,frequency,re,im,magnitude,phase_deg\n"
     "0,-0.5,-2,-2,2.8284271247461903,-135\n"
     "0,0,4,6,7.211102550927978,56.309932474020215\n"
     "1,-0.5,3,4,5,53.13010235415598\n"
     "1,0,1,0,1,0\n"},
    {"FloatsPrintedShortest", false, 48000, "0.1 0 0 0",
     "block,frequency,re,im,magnitude,phase_deg\n"
     "0,-24000,0.1,0,0.10000000149011612,0\n"
     "0,0,0.1,0,0.10000000149011612,0\n"},
    {"DoublesPrintedShortest", true, 48000, "0.1 0 0 0",
     "block,frequency,re,im,magnitude,phase_deg\n"
     "0,-24000,0.10000000149011612,0,0.10000000149011612,0\n"
     "0,0,0.10000000149011612,0,0.10000000149011612,0\n"},
};

INSTANTIATE_TEST_SUITE_P(Csv, SpectrumCsv, ::testing::ValuesIn(kCsvCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Spectrum, AverageAndSignalTables)
{
    EXPECT_EQ(AverageCsv({0.5, 2}, 100), "frequency,magnitude\n-50,0.5\n0,2\n");
    const Complex samples[] = {{0.1, -1}, {2, 0.5}};
    // The block number 3 is repeated on each row, and at rate 4 the samples are 0.25 apart in
    // time.
    EXPECT_EQ(SignalCsv(3, samples, 2, false, 4), "block,time,re,im\n3,0,0.1,-1\n3,0.25,2,0.5\n");
}

} // namespace
} // namespace tornel::test_support
