#pragma once
// The transform run: reads complex samples from a text, transforms every
// complete block with the chosen engine and writes one line per sample.
#include <cstdint>
#include <string_view>

#include "asm_fft.h"
#include "byte_source.h"
#include "sim_fft.h"

namespace tornel {

struct RunOptions {
    int blockSize = 16;        // single engine: 2..16384, a power of two;
                               // double engine: 1..1048576
    bool numbering = false;    // three numbers per sample read, line numbers written
    bool inverse = false;      // IFFT instead of FFT
    bool reorderFft = true;    // forward result in natural order (single engine)
    bool reorderIfft = true;   // inverse input in natural order (single engine)
    bool fft64 = false;        // double-precision engine
    bool decimalComma = false; // a comma between two digits reads as a decimal point
};

// Receives the output text of each completed block in one piece; every line
// ends with CR LF.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void AppendBlock(std::string_view text) = 0;
};

// The numbers of one completed block, valid for the duration of the call
// that receives them: the samples as read (after rounding to single
// precision) and the engine's result exactly as the engine left it, in the
// engine's order (options.blockSize values each).
struct BlockNumbers {
    int64_t index = 0;                    // blocks counted from 0 in input order
    const RunOptions* options = nullptr;
    const TAsmComplex* input = nullptr;
    const TAsmComplex* singleResult = nullptr;  // single engine, else null
    const TSimComplex* doubleResult = nullptr;  // double engine, else null
};

// Receives each completed block's numbers after its text has reached the
// output sink.
class BlockObserver {
public:
    virtual ~BlockObserver() = default;
    virtual void BlockDone(const BlockNumbers& block) = 0;
};

// Runs the transform over the whole source. The blocks completed before an
// error have reached the sink (and the observer, when given); the error
// (EParserError, EConvertError, EOverflow, EMathError) propagates. An
// incomplete last block is dropped. A block size the chosen engine does not
// take raises std::invalid_argument before anything is read. Without an
// observer the run keeps no copy of the input samples.
void RunTransform(const RunOptions& options, ByteSource& input, OutputSink& output,
                  BlockObserver* numbers = nullptr);

} // namespace tornel
