#pragma once
// The transform run: reads complex samples from a text, transforms every
// complete block with the chosen engine and writes one line per sample.
#include <string_view>

#include "byte_source.h"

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

// Runs the transform over the whole source. The blocks completed before an
// error have reached the sink; the error (EParserError, EConvertError,
// EOverflow, EMathError) propagates. An incomplete last block is dropped.
// A block size the chosen engine does not take raises std::invalid_argument
// before anything is read.
void RunTransform(const RunOptions& options, ByteSource& input, OutputSink& output);

} // namespace tornel
