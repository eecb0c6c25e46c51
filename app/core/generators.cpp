/*
 * Builds one string with a line for each sample index, whose real and imaginary parts are either
 * that index or zero, as the kind selects.
 */
#include "generators.h"

#include "sample_line.h"

namespace tornel {

std::string GenerateTestArray(TestArray kind, int blockSize, bool numbering)
{
    const bool rampRe = kind == TestArray::RampRe || kind == TestArray::RampReIm;
    const bool rampIm = kind == TestArray::RampIm || kind == TestArray::RampReIm;
    std::string text;
    // A negative blockSize would become a huge size here and make reserve throw.
    text.reserve(static_cast<size_t>(blockSize) * 40);
    for (int k = 0; k < blockSize; ++k) {
        // Every part passes through single precision, as the run's samples do.
        const float re = rampRe ? static_cast<float>(k) : 0.0f;
        const float im = rampIm ? static_cast<float>(k) : 0.0f;
        AppendSampleLine(text, numbering, k, re, im);
    }
    return text;
}

} // namespace tornel
