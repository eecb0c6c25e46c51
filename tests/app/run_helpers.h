#pragma once
#include <string>
#include <string_view>

#include "asm_fft.h"
#include "byte_source.h"
#include "transform_run.h"

namespace tornel::test_support {

struct StringSink : OutputSink {
    std::string text;
    int blocks = 0;
    void AppendBlock(std::string_view block) override
    {
        text.append(block);
        ++blocks;
    }
};

// Runs the transform over text; returns the output and the displayed error
// message ("" when the run succeeded).
struct RunResult {
    std::string output;
    std::string error;
};

RunResult RunText(const RunOptions& options, std::string_view text);

} // namespace tornel::test_support
