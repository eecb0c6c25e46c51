// The transform run on arbitrary bytes. The first two bytes choose the
// options (engine, numbering, direction, reordering, block size); the rest is
// the input text. The run must end with output or one of its own errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "byte_source.h"
#include "errors.h"
#include "fuzz_options.h"
#include "transform_run.h"

namespace {

// Checks that every block arrives whole: blockSize lines, each ending CR LF.
class CheckingSink : public tornel::OutputSink {
public:
    explicit CheckingSink(int blockSize) : blockSize_(blockSize) {}
    void AppendBlock(std::string_view text) override
    {
        int lines = 0;
        for (size_t p = 0; (p = text.find("\r\n", p)) != std::string_view::npos; p += 2)
            ++lines;
        if (lines != blockSize_ || text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
            std::abort();
    }

private:
    int blockSize_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int kDoubleSizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 30, 48,
                                       49, 64, 77, 90, 128, 1021, 1024, 1031, 2062};
    tornel::RunOptions options = OptionsFromFlags(data[0]);
    options.blockSize = options.fft64
                            ? kDoubleSizes[data[1] % (sizeof kDoubleSizes / sizeof *kDoubleSizes)]
                            : 2 << (data[1] % 14);
    tornel::StringSource input(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
    CheckingSink output(options.blockSize);
    try {
        tornel::RunTransform(options, input, output);
    } catch (const tornel::Exception&) {
        // One of the run's own errors: an accepted outcome.
    }
    return 0;
}
