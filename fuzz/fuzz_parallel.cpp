// The parallel run against the sequential one on arbitrary bytes. The first
// three bytes choose the options and the chunk size; the rest is the input,
// whose line breaks both runs normalise (the parallel one piece by piece).
// Output, observed numbers and error must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "errors.h"
#include "fuzz_options.h"
#include "parallel_run.h"
#include "transform_run.h"

namespace {

struct Recorder : tornel::OutputSink, tornel::BlockObserver {
    std::string text;
    void AppendBlock(std::string_view block) override { text.append(block); }
    void BlockDone(const tornel::BlockNumbers& block) override
    {
        const size_t n = static_cast<size_t>(block.options->blockSize);
        text += '#';
        text.append(reinterpret_cast<const char*>(block.input), n * sizeof *block.input);
        if (block.singleResult)
            text.append(reinterpret_cast<const char*>(block.singleResult), n * sizeof *block.singleResult);
        else
            text.append(reinterpret_cast<const char*>(block.doubleResult), n * sizeof *block.doubleResult);
    }
};

std::string Run(const tornel::RunOptions& options, std::string_view text, int jobs, size_t chunkBytes)
{
    tornel::StringSource input(text);
    Recorder recorder;
    tornel::ParallelSettings settings;
    settings.jobs = jobs;
    settings.chunkBytes = chunkBytes;
    try {
        tornel::RunTransformParallel(options, input, recorder, settings, &recorder);
    } catch (const tornel::Exception& error) {
        recorder.text += "\nerror: ";
        recorder.text += error.what();
    }
    return recorder.text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    tornel::RunOptions options = OptionsFromFlags(data[0]);
    options.decimalComma = data[0] & 32;
    options.blockSize = SmallBlockSize(options, data[1]);
    const size_t chunkBytes = 1 + data[2] * 64u;
    const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (Run(options, text, 1, chunkBytes) != Run(options, text, 2, chunkBytes))
        std::abort();
    return 0;
}
