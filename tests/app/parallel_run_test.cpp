// The parallel run against the sequential one: the same bytes, the same
// observer calls and the same error, wherever the input is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "asm_fft.h"
#include "errors.h"
#include "parallel_run.h"
#include "run_helpers.h"

namespace tornel {
namespace {

// Records the lines and, after each block's lines, what the run shows the
// observer, as text.
struct Recorder : OutputSink, BlockObserver {
    std::string log;
    void AppendBlock(std::string_view text) override { log.append(text); }
    void BlockDone(const BlockNumbers& block) override
    {
        const int n = block.options->blockSize;
        log += std::to_string(block.index) + ':';
        for (int i = 0; i < n; ++i) {
            log += std::to_string(block.input[i].Re) + ',' + std::to_string(block.input[i].Im) + ';';
            if (block.singleResult)
                log += std::to_string(block.singleResult[i].Re) + ',' + std::to_string(block.singleResult[i].Im);
            else
                log += std::to_string(block.doubleResult[i].Re) + ',' + std::to_string(block.doubleResult[i].Im);
        }
        log += '\n';
    }
};

struct Outcome {
    std::string output;
    std::string error;
};

Outcome RunWith(const RunOptions& options, const std::string& text, int jobs, size_t chunkBytes,
                Recorder& recorder)
{
    test_support::RunText(options, "");  // builds the engine's tables once
    StringSource input(text);
    ParallelSettings settings;
    settings.jobs = jobs;
    settings.chunkBytes = chunkBytes;
    try {
        RunTransformParallel(options, input, recorder, settings, &recorder);
    } catch (const Exception& error) {
        return {recorder.log, error.what()};
    }
    return {recorder.log, ""};
}

Outcome RunWith(const RunOptions& options, const std::string& text, int jobs, size_t chunkBytes)
{
    Recorder recorder;
    return RunWith(options, text, jobs, chunkBytes, recorder);
}

void ExpectSameAsSequential(const RunOptions& options, const std::string& text)
{
    const Outcome sequential = RunWith(options, text, 1, 0);
    for (const int jobs : {2, 3}) {
        for (const size_t chunkBytes : {size_t(1), size_t(6000), size_t(1) << 18}) {
            const Outcome parallel = RunWith(options, text, jobs, chunkBytes);
            ASSERT_EQ(parallel.error, sequential.error) << jobs << " jobs, chunks " << chunkBytes;
            ASSERT_EQ(parallel.output, sequential.output) << jobs << " jobs, chunks " << chunkBytes;
        }
    }
}

// A random sample text: numbers of many forms, every kind of line break,
// the odd skipped token, and now and then a fault or a very long line.
std::string RandomText(std::mt19937& random, size_t bytes)
{
    static const char* const kBreaks[] = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r"};
    static const char* const kOthers[] = {"x1", "#13", "'it''s'", ",", ";", "$", "1e5", "-0",
                                          "2.5d", ".5", "7S"};
    static const char* const kFaults[] = {"1e5000", "'open", "$1F", "3.5e38", "1-2", "-"};
    std::string text;
    while (text.size() < bytes) {
        const unsigned r = random() % 1000;
        if (r < 700) {
            char number[32];
            std::snprintf(number, sizeof number, "%.8f", static_cast<double>(random() % 2000000) / 1000 - 1000);
            text += number;
            text += random() % 2 ? "\t" : " ";
        } else if (r < 950) {
            text += kBreaks[random() % 6];
        } else if (r < 990) {
            text += kOthers[random() % 11];
            text += ' ';
        } else if (r < 995) {
            // A line of 4093 to 4096 bytes before its CR LF: the longest
            // that fits the tokenizer's buffer and the shortest that does not.
            text += "\r\n" + std::string(4093 + random() % 4, '7') + "\r\n";
        } else if (random() % 4 == 0) {
            const unsigned k = random() % 7;
            text += k == 6 ? std::string(1, '\0') : std::string(kFaults[k]);
            text += ' ';
        }
    }
    return text;
}

TEST(ParallelRun, RandomTextsGiveTheSequentialResult)
{
    std::mt19937 random(2026);
    for (int i = 0; i < 60; ++i) {
        RunOptions options;
        options.fft64 = random() % 4 == 0;
        options.blockSize = options.fft64 ? 1 + static_cast<int>(random() % 40) : 2 << (random() % 6);
        options.numbering = random() % 3 == 0;
        options.inverse = random() % 2 == 0;
        options.decimalComma = random() % 5 == 0;
        const std::string text = RandomText(random, random() % 60000);
        SCOPED_TRACE("text " + std::to_string(i));
        ExpectSameAsSequential(options, text);
    }
}

std::string Lines(size_t count, const char* line)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += line;
    return text;
}

TEST(ParallelRun, FaultsAroundTheCuts)
{
    // The tokenizer's buffers start after the last LF of every 4094 bytes:
    // put each kind of fault, and the longest lines, right before and after.
    const std::string line = "123.45678901\t-0.00000001\r\n";  // 26 bytes
    RunOptions options;
    options.blockSize = 4;
    for (const std::string& fault : std::vector<std::string>{"1e5000", "'x", "3.5e38", "9e37 9e37 9e37 9e37 9e37 9e37 9e37 9e37",
                                    std::string(4094, '5'), std::string(4095, '5')}) {
        for (size_t at = 4000; at < 4200; at += 13) {
            std::string text = Lines(at / line.size(), line.c_str());
            text += fault + "\r\n" + Lines(400, line.c_str());
            SCOPED_TRACE(fault.substr(0, 20) + " at " + std::to_string(at));
            ExpectSameAsSequential(options, text);
        }
    }
}

TEST(ParallelRun, LongLinesWhereverTheyFall)
{
    // Lines too long for the tokenizer's buffer, or just short enough, in
    // the middle and at the end of the text, where a piece may hold nothing
    // but the line.
    const std::string before = Lines(3000, "1 2\r\n");
    RunOptions options;
    options.blockSize = 2;
    for (const size_t length : {4093, 4094, 4095, 4096, 9000, 20000}) {
        SCOPED_TRACE(length);
        ExpectSameAsSequential(options, before + std::string(length, '5') + "\r\n" + before);
        ExpectSameAsSequential(options, before + std::string(length, ' ') + "\n" + before);
        ExpectSameAsSequential(options, before + std::string(length, '5'));
    }
}

TEST(ParallelRun, CutsBetweenCrAndLf)
{
    // Pieces of one byte end after every CR, so the LF that completes a
    // CR LF starts the next piece; with lone CRs and LF CR pairs around.
    RunOptions options;
    options.blockSize = 4;
    for (const char* line : {"1 2\r\n", "1 2\r", "1 2\n\r", "1 2\r\r\n", "1 2\n"}) {
        SCOPED_TRACE(line);
        ExpectSameAsSequential(options, Lines(41, line) + "'open\n" + Lines(3, line));
    }
}

TEST(ParallelRun, BlocksSpanningManyPieces)
{
    // Blocks of the double engine whose lines need room of their own, each
    // assembled from dozens of pieces.
    RunOptions options;
    options.fft64 = true;
    options.blockSize = 70000;
    std::string text;
    for (int i = 0; i < 2 * options.blockSize + 500; ++i)
        text += std::to_string(i % 97) + ".25 -" + std::to_string(i % 13) + "\n";
    const Outcome sequential = RunWith(options, text, 1, 0);
    const Outcome parallel = RunWith(options, text, 2, 1 << 15);
    EXPECT_EQ(parallel.error, sequential.error);
    EXPECT_TRUE(parallel.output == sequential.output);
    EXPECT_EQ(std::count(parallel.output.begin(), parallel.output.end(), '\n'), 2 * (options.blockSize + 1));
}

TEST(ParallelRun, BuffersStayBoundedOverManyBlocks)
{
    // Blocks of more numbers than the arena hands out room for, each
    // assembled from hundreds of pieces. The arena holds each thread's
    // working block (4 MB) and the room of the pieces in hand, at most about
    // a hundred of 16 KB with their numbers, whose room is used again from
    // block to block: far below 32 MB however long the input. Room given up
    // as the blocks are assembled and never used again would add about 8 MB
    // a block.
    struct Discard : OutputSink {
        void AppendBlock(std::string_view) override {}
    };
    RunOptions options;
    options.fft64 = true;
    options.numbering = true;
    options.blockSize = 350000;  // 1050000 numbers
    test_support::RunText(options, "");  // builds the engine's tables once
    std::string text;
    for (int i = 0; i < 8 * options.blockSize; ++i)
        text += "1 0.5 -1\n";
    StringSource input(text);
    Discard output;
    BufferArena arena;
    ParallelSettings settings;
    settings.chunkBytes = 1 << 14;
    settings.arena = &arena;
    RunTransformParallel(options, input, output, settings);
    EXPECT_LE(arena.Footprint(), size_t(32) << 20);
}

TEST(ParallelRun, LoneCrAndIncompleteLastBlock)
{
    RunOptions options;
    options.blockSize = 8;
    ExpectSameAsSequential(options, Lines(2001, "1 2\r") + "3");
    ExpectSameAsSequential(options, Lines(2001, "1 2\n\r"));
    ExpectSameAsSequential(options, "");
}

TEST(ParallelRun, LineNumbersCountTheWholeText)
{
    RunOptions options;
    options.blockSize = 2;
    const std::string text = Lines(5000, "1 2\r\n") + "'open\r\n";
    const Outcome parallel = RunWith(options, text, 2, 1);
    EXPECT_EQ(parallel.error, "Invalid string constant on line 5001");
    EXPECT_EQ(std::count(parallel.output.begin(), parallel.output.end(), '\n'), 5000 + 2500);
}

// The hook for an engine still being made ready runs at most once, and
// before any block's lines, however many threads and pieces.
TEST(ParallelRun, EngineIsMadeReadyOnceBeforeTheFirstBlock)
{
    RunOptions options;
    options.blockSize = 4;
    for (const int jobs : {1, 2, 3}) {
        for (const std::string& text : {Lines(3000, "1 2\r\n"), std::string("1 2 3")}) {
            StringSource input(text);
            Recorder recorder;
            ParallelSettings settings;
            settings.jobs = jobs;
            settings.chunkBytes = 100;
            int calls = 0;
            size_t linesBefore = 0;
            settings.beforeFirstTransform = [&] {
                ++calls;
                linesBefore = recorder.log.size();
                InitAsmFFT();
            };
            RunTransformParallel(options, input, recorder, settings);
            // Without a complete block the hook may not run at all.
            if (!recorder.log.empty()) {
                EXPECT_EQ(calls, 1) << jobs << " jobs";
            }
            EXPECT_LE(calls, 1) << jobs << " jobs";
            EXPECT_EQ(linesBefore, 0u) << jobs << " jobs";
        }
    }
}

// A writer that stops now and then, as a thread does that the system sets
// aside for another process while it holds the oldest piece: the other
// threads read on meanwhile, and the result is still the sequential one.
TEST(ParallelRun, StallingWriterLeavesTheResultAlone)
{
    struct StallingRecorder : Recorder {
        int calls = 0;
        void AppendBlock(std::string_view text) override
        {
            if (++calls % 7 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Recorder::AppendBlock(text);
        }
    };
    const char* const line = "123.45678901\t-0.00000001\r\n";
    RunOptions options;
    options.blockSize = 8;
    for (const char* fault : {"", "1e5000\r\n", "'x\r\n"}) {
        const std::string text = Lines(2001, line) + fault + Lines(300, line);
        const Outcome sequential = RunWith(options, text, 1, 0);
        StallingRecorder recorder;
        const Outcome parallel = RunWith(options, text, 2, 500, recorder);
        EXPECT_EQ(parallel.error, sequential.error) << "fault " << fault;
        EXPECT_EQ(parallel.output, sequential.output) << "fault " << fault;
    }
}

// The run may place its threads on processors of their own; the calling
// thread may run where it could before once the run is over.
TEST(ParallelRun, CallerKeepsItsProcessors)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    RunOptions options;
    options.blockSize = 4;
    RunWith(options, Lines(2000, "1 2\r\n"), 2, 1000);
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

} // namespace
} // namespace tornel
