// "%1.8f" against a slow exact reference: glibc's printf gives the 18
// significant digits rounded exactly with ties to even, and the rest of the
// format (halves away from zero at eight decimals, the scientific form) is
// done on that digit string. Floats go through both overloads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format_reference.h"
#include "sample_text.h"

namespace {

void ExpectReference(const std::string& got, double x)
{
    const std::string expected = tornel::testing_reference::FormatFixed8ReferenceFast(x);
    if (got != expected) {
        std::fprintf(stderr, "%a: expected %s, got %s\n", x, expected.c_str(), got.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    double x;
    char actual[tornel::kMaxFormattedLength];
    if (data[0] & 1) {  // a float, as the single-precision engine writes them
        float f;
        std::memcpy(&f, data + 1, sizeof f);
        if (!std::isfinite(f))
            return 0;
        ExpectReference(std::string(actual, tornel::FormatFixed8(f, actual)), f);
        x = f;
    } else {
        if (size < 9)
            return 0;
        std::memcpy(&x, data + 1, sizeof x);
    }
    if (!std::isfinite(x))
        return 0;
    ExpectReference(std::string(actual, tornel::FormatFixed8(x, actual)), x);
    return 0;
}
