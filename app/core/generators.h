#pragma once
// Test arrays: one block of N samples written as the input pane holds them.
#include <string>

namespace tornel {

enum class TestArray {
    RampRe,    // Re = k, Im = 0
    RampIm,    // Re = 0, Im = k
    RampReIm,  // Re = k, Im = k
    Zero,      // Re = 0, Im = 0
};

// N lines, each ending with CR LF; with numbering each line starts with k and a TAB.
std::string GenerateTestArray(TestArray kind, int blockSize, bool numbering);

} // namespace tornel
