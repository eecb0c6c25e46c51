#pragma once
// The transform run spread over several threads, over a text whose line
// breaks it normalises itself. Its output, its observer calls and its error
// are those of RunTransform over the text's LineBreakNormalizer, byte for
// byte, whatever the number of threads.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "byte_source.h"
#include "large_buffer.h"
#include "transform_run.h"

namespace tornel {

// How far a run has come, for a display on another thread: the bytes taken
// from the input and the blocks whose lines went to the output. The run
// counts the blocks, once per piece of blocks (per block in the sequential
// run), never per number; the caller counts the bytes where it reads them
// (CountingSource), ahead of any filter that changes their number.
struct RunProgress {
    std::atomic<uint64_t> bytesRead{0};
    std::atomic<uint64_t> blocksWritten{0};
};

struct ParallelSettings {
    int jobs = 2;  // worker threads; 1 runs RunTransform itself
    // The text is cut into pieces of about this many bytes of whole lines;
    // small values let tests cut often.
    size_t chunkBytes = 128 << 10;
    // Called once before the first block is transformed, while the other
    // threads go on reading: for an engine still being made ready.
    std::function<void()> beforeFirstTransform;
    // Room for the buffers of the pieces, which may come with memory in
    // use already; null: the run's own.
    BufferArena* arena = nullptr;
    // Counters the run keeps up to date; null: none.
    RunProgress* progress = nullptr;
};

// RunTransform over LineBreakNormalizer(input), which it calls for jobs = 1.
// The text is cut after line breaks, where the tokenizer's state follows
// from the line feeds before alone; the workers normalise and read the
// pieces, transform and write the blocks, and the results are passed on in
// input order. Memory stays bounded by a few pieces per worker.
void RunTransformParallel(const RunOptions& options, ByteSource& input, OutputSink& output,
                          const ParallelSettings& settings, BlockObserver* numbers = nullptr);

// The number of processors this process may run on.
int AvailableProcessors();

// Moves a thread the caller has just started off the caller's processor,
// when it may run on another: the system tends to keep a new thread beside
// its starter, and the two then take turns while another processor idles.
void PlaceBeside(std::thread& thread);

} // namespace tornel
