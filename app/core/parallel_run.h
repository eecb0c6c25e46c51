#pragma once
// The transform run spread over several threads. Its output, its observer
// calls and its error are those of RunTransform over the same source, byte
// for byte, whatever the number of threads.
#include <cstddef>

#include "byte_source.h"
#include "transform_run.h"

namespace tornel {

struct ParallelSettings {
    int jobs = 2;  // worker threads; 1 runs RunTransform itself
    // The input is cut into chunks of about this many bytes (at least one
    // 4096-byte part of the tokenizer each); small values let tests cut often.
    size_t chunkBytes = 256 << 10;
};

// Like RunTransform, which it calls for jobs = 1. The text is cut only where
// the sequential tokenizer starts a new buffer, so every chunk tokenizes as
// it would in one piece; the chunks are read and converted, their blocks
// transformed and written by the workers, and the results passed on in input
// order. Memory stays bounded by a few chunks per worker.
void RunTransformParallel(const RunOptions& options, ByteSource& input, OutputSink& output,
                          const ParallelSettings& settings, BlockObserver* numbers = nullptr);

// The number of processors this process may run on.
int AvailableProcessors();

} // namespace tornel
