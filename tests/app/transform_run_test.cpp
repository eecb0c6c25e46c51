/*
 * Runs text through RunTransform and checks the text that comes out, the error message and what a
 * block observer is handed. Most tests go through RunText, which wraps the input in a
 * StringSource, collects the output in a StringSink and turns a thrown Exception into a message
 * beside the lines already written. Tests that need the exception itself or an observer call
 * RunTransform directly. Expected lines are mostly worked out by hand from blocks of two complex
 * samples, where the outputs are the sum and the difference.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>
#include <ostream>

#include "errors.h"
#include "run_helpers.h"

namespace tornel::test_support {

// Output written before a failure is kept, so a case can check both the finished blocks and the
// message. Only Exception is caught; other exception types reach the caller.
RunResult RunText(const RunOptions& options, std::string_view text)
{
    // The comma expression makes InitAsmFFT the initialiser of a function-local static, so it runs
    // once, before the first transform, however many tests call RunText.
    static const bool initialised = (InitAsmFFT(), true);
    (void)initialised;
    StringSource source(text);
    StringSink sink;
    try {
        RunTransform(options, source, sink);
    } catch (const Exception& error) {
        return {sink.text, DisplayMessage(error.what())};
    }
    return {sink.text, ""};
}

namespace {

// Sets only these four fields; others, such as reorderFft, keep the defaults of RunOptions until a
// test changes them.
RunOptions Options(int n, bool fft64 = false, bool numbering = false, bool inverse = false)
{
    RunOptions options;
    options.blockSize = n;
    options.fft64 = fft64;
    options.numbering = numbering;
    options.inverse = inverse;
    return options;
}

// One row of the table: the options and input of a run, with the exact text and message expected
// from it.
struct RunCase {
    const char* name;
    RunOptions options;
    const char* input;
    const char* output;
    const char* error;
};

// GoogleTest prints parameters with this operator, so a failure shows the case name instead of raw
// bytes. It must stay in the namespace of RunCase to be found.
std::ostream& operator<<(std::ostream& os, const RunCase& c) { return os << c.name; }

class RunExamples : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunExamples, GiveTheExpectedLinesAndError)
{
    const RunCase& c = GetParam();
    const RunResult result = RunText(c.options, c.input);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.error, c.error);
}

// A block of 2 takes four numbers, read as (re, im) pairs. "1 2 3 4" is (1,2) and (3,4): the sum
// gives 4, 6 and the difference -2, -2. The inverse also divides by 2, so 4 6 -2 -2 returns 1 2
// and 3 4. 16777217 is 2^24 + 1, which a float rounds to 16777216. In the engine overflow case
// each 3e38 fits a float, but their sum does not.
const RunCase kRunCases[] = {
    {"ThirdSampleDropped", Options(2), "1 2\r\n3 4\r\n5 6\r\n",
     "4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n", ""},
    {"LineStructureIgnored", Options(2), "1\r\n2\r\n3\r\n4",
     "4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n", ""},
    {"NumberingSkipsFirstOfThree", Options(2, false, true), "7 1 0\r\n9 2 0\r\n",
     "0\t3.00000000\t0.00000000\r\n1\t-1.00000000\t0.00000000\r\n", ""},
    {"WithoutNumberingPairsTwoByTwo", Options(2), "7 1 0\r\n9 2 0\r\n",
     "7.00000000\t10.00000000\r\n7.00000000\t-8.00000000\r\n", ""},
    {"SinglePrecisionInput", Options(2), "16777217 0 0 0",
     "16777216.00000000\t0.00000000\r\n16777216.00000000\t0.00000000\r\n", ""},
    {"SinglePrecisionInputDoubleEngine", Options(2, true), "16777217 0 0 0",
     "16777216.00000000\t0.00000000\r\n16777216.00000000\t0.00000000\r\n", ""},
    {"CommaSplitsNumbers", Options(2), "1,5 2,5",
     "3.00000000\t10.00000000\r\n-1.00000000\t0.00000000\r\n", ""},
    {"DoubleEngineForward", Options(2, true), "1 2 3 4",
     "4.00000000\t6.00000000\r\n-2.00000000\t-2.00000000\r\n", ""},
    {"InverseScales", Options(2, false, false, true), "4 6 -2 -2",
     "1.00000000\t2.00000000\r\n3.00000000\t4.00000000\r\n", ""},
    {"TinyValueReadAsZero", Options(2), "1e-50 0 0 0",
     "0.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n", ""},
    {"EmptyInput", Options(16), "", "", ""},
    {"NoNumbers", Options(2), "abc 'x' #13 , ;", "", ""},
    {"ReadOverflow", Options(2), "1 2 3 4\r\n3.5e38 0", "4.00000000\t6.00000000\r\n"
     "-2.00000000\t-2.00000000\r\n", "Floating point overflow."},
    {"EngineOverflowKeepsEarlierBlocks", Options(2), "1 0 1 0 3e38 0 3e38 0",
     "2.00000000\t0.00000000\r\n0.00000000\t0.00000000\r\n", "Floating point overflow."},
    {"ExponentTooLong", Options(2), "1e5000", "", "'1e5000' is not a valid floating point value."},
    {"SignInsideNumber", Options(2), "1.5-2.5", "",
     "'1.5-2.5' is not a valid floating point value."},
    {"LoneMinus", Options(2), "1 - 2", "", "'-' is not a valid floating point value."},
    {"HexNeverConverts", Options(2), "$1F", "", "'$1F' is not a valid floating point value."},
    {"UnclosedQuote", Options(2), "1\r\n2\r\n3\r\nIt's\r\n", "", "Invalid string constant on line 4."},
    {"IncompleteLastBlockDropped", Options(2), "1 0 0 0 2 0 0 0 3 0 x 1e",
     "1.00000000\t0.00000000\r\n1.00000000\t0.00000000\r\n"
     "2.00000000\t0.00000000\r\n2.00000000\t0.00000000\r\n", ""},
    {"ErrorInThirdBlock", Options(2), "1 0 0 0 2 0 0 0 3 0 x 1e5000",
     "1.00000000\t0.00000000\r\n1.00000000\t0.00000000\r\n"
     "2.00000000\t0.00000000\r\n2.00000000\t0.00000000\r\n",
     "'1e5000' is not a valid floating point value."},
};

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Run, RunExamples, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Frequency 1 of the ramp 0, 1, 2, 3 tells the engines' exponent signs apart.
TEST(Run, EnginesUseOppositeExponents)
{
    const char* ramp = "0 0 1 0 2 0 3 0";
    // With exponent -2*pi*i/4, frequency 1 is 0 - i - 2 + 3i = -2 + 2i.
    EXPECT_EQ(RunText(Options(4, true), ramp).output,
              "6.00000000\t0.00000000\r\n-2.00000000\t2.00000000\r\n"
              "-2.00000000\t0.00000000\r\n-2.00000000\t-2.00000000\r\n");
    // With the opposite sign it is 0 + i - 2 - 3i = -2 - 2i, so the lines of frequencies 1 and 3
    // trade places.
    EXPECT_EQ(RunText(Options(4, false), ramp).output,
              "6.00000000\t0.00000000\r\n-2.00000000\t-2.00000000\r\n"
              "-2.00000000\t0.00000000\r\n-2.00000000\t2.00000000\r\n");
}

TEST(Run, DoubleEngineIgnoresReorderOptions)
{
    const char* ramp = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";
    RunOptions scrambled = Options(8, true);
    scrambled.reorderFft = false;
    EXPECT_EQ(RunText(scrambled, ramp).output, RunText(Options(8, true), ramp).output);
}

TEST(Run, ReorderOptionChoosesOrderOfSingleEngine)
{
    // Frequency 3 of an impulse at 1 is w^3 = (-r, r); without reordering
    // position 3 holds frequency 6 = (0, -1).
    const char* impulse = "0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0";
    RunOptions options = Options(8);
    const std::string natural = RunText(options, impulse).output;
    options.reorderFft = false;
    const std::string scrambled = RunText(options, impulse).output;
    EXPECT_NE(natural, scrambled);
    EXPECT_NE(natural.find("-0.70710677\t0.70710677\r\n"), std::string::npos);
}

TEST(Run, NumberedOutputRestartsInEveryBlock)
{
    // The first number of each triple is skipped. The blocks are therefore 1, 1 and 5, 6, giving
    // 2, 0 and 11, -1, with the printed index back at 0 for the second.
    const RunResult result = RunText(Options(2, false, true), "0 1 0 1 1 0 0 5 0 1 6 0");
    EXPECT_EQ(result.output, "0\t2.00000000\t0.00000000\r\n1\t0.00000000\t0.00000000\r\n"
                             "0\t11.00000000\t0.00000000\r\n1\t-1.00000000\t0.00000000\r\n");
}

TEST(Run, RejectsBlockSizesTheEngineCannotTake)
{
    // 3 and 12 are not powers of two; 32768 is one, but is refused as too large. The source holds
    // just one sample, so the exception does not depend on a complete block being read.
    for (int n : {0, 1, 3, 12, 32768}) {
        StringSource source("1 2");
        StringSink sink;
        EXPECT_THROW(RunTransform(Options(n), source, sink), std::invalid_argument) << n;
    }
    StringSource source("");
    StringSink sink;
    EXPECT_THROW(RunTransform(Options(0, true), source, sink), std::invalid_argument);
    // The double engine is not bound to powers of two: 1000 is accepted, while 0 is refused here
    // as well.
    EXPECT_NO_THROW(RunTransform(Options(1000, true), source, sink));
}

TEST(Run, DoubleEngineLimitErrorStopsTheRun)
{
    std::string input;
    // 1031 is prime, so it cannot be split into smaller factors. The input must fill the whole
    // block, because an incomplete one is dropped.
    for (int i = 0; i < 1031; ++i)
        input += "1 0\r\n";
    const RunResult result = RunText(Options(1031, true), input);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, "Prime factor for FFT length too large. "
                            "Change value for cMaxPrimeFactor in FFTs unit.");
}

// Keeps what the observer received, block by block.
struct RecordedBlock {
    int64_t index;
    int outputBlocksBefore;  // blocks the sink had when this one was observed
    std::vector<std::pair<float, float>> input;
    // Held as double for both engines; widening a float is exact, so single results can be
    // compared without loss.
    std::vector<std::pair<double, double>> result;
};

struct Recorder : BlockObserver {
    // Not owned. It must be set before the run, since BlockDone reads its block count.
    const StringSink* sink = nullptr;
    std::vector<RecordedBlock> blocks;
    void BlockDone(const BlockNumbers& block) override
    {
        // The numbers are copied, so they can be checked after the run has ended.
        RecordedBlock copy{block.index, sink->blocks, {}, {}};
        for (int i = 0; i < block.options->blockSize; ++i) {
            copy.input.emplace_back(block.input[i].Re, block.input[i].Im);
            // A non-null singleResult marks a block of the single engine; otherwise the values are
            // taken from doubleResult.
            if (block.singleResult)
                copy.result.emplace_back(block.singleResult[i].Re, block.singleResult[i].Im);
            else
                copy.result.emplace_back(block.doubleResult[i].Re, block.doubleResult[i].Im);
        }
        blocks.push_back(copy);
    }
};

// The observer sees every written block after its text, with the samples as
// read and the engine's values in the engine's order; not the block that
// failed, and the text is the same as without it.
TEST(Run, ObserverReceivesTheNumbersOfEveryWrittenBlock)
{
    // Three complete blocks of four numbers, then a fourth that fails at 1e5000.
    const char* text = "1 2 3 4 16777217 0.1 0 0 1e30 0 1e30 0 5 1e5000";
    for (bool fft64 : {false, true}) {
        RunOptions options = Options(2, fft64);
        options.reorderFft = false;
        // RunText absorbs the conversion error and returns the three finished blocks as the
        // reference text.
        const std::string expected = RunText(options, text).output;
        StringSource source(text);
        StringSink sink;
        Recorder recorder;
        recorder.sink = &sink;
        EXPECT_THROW(RunTransform(options, source, sink, &recorder), EConvertError);
        EXPECT_EQ(sink.text, expected);
        // Must be an ASSERT, because the lines below index the vector up to 2.
        ASSERT_EQ(recorder.blocks.size(), 3u) << fft64;
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(recorder.blocks[b].index, b);
            // The count already includes the observed block, which shows that its text is written
            // before the observer is called.
            EXPECT_EQ(recorder.blocks[b].outputBlocksBefore, b + 1);
        }
        const RecordedBlock& second = recorder.blocks[1];
        EXPECT_EQ(second.input[0], std::make_pair(16777216.0f, 0.1f));
        // The block's other sample is zero, so the sum is the first sample unchanged, still with
        // the value of 0.1 rounded to float.
        EXPECT_EQ(second.result[0].second, fft64 ? double(0.1f) : 0.1f);
        EXPECT_EQ(recorder.blocks[0].result[1], std::make_pair(-2.0, -2.0));
        // Doubling a float is exact and 2e30 is within float range, so both engines must give the
        // same value.
        EXPECT_EQ(recorder.blocks[2].result[0].first, 2.0 * double(1e30f));
    }
}

} // namespace
} // namespace tornel::test_support
