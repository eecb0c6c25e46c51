/*
 * Checks the text GenerateTestArray makes, by its first and last lines and its line count, then by
 * running a text of zeros through RunText and expecting the same text back. The line helpers keep
 * the CR LF, so the comparisons cover the line breaks too.
 */
#include <gtest/gtest.h>

#include <string>

#include "generators.h"
#include "run_helpers.h"

namespace tornel {
namespace {

std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n") + 2); }

std::string LastLine(const std::string& text)
{
    // Starting at size - 3 skips the CR LF that ends the text. With two lines of one character
    // each, six bytes, the search starts at 3, finds the break at 1 and returns the text from 3
    // on.
    const size_t start = text.rfind("\r\n", text.size() - 3);
    return text.substr(start == std::string::npos ? 0 : start + 2);
}

TEST(GenerateTestArray, FirstAndLastLines)
{
    const struct {
        TestArray kind;
        int n;
        bool numbering;
        const char* first;
        const char* last;
    } cases[] = {
        {TestArray::RampRe, 2, false, "0.00000000\t0.00000000\r\n", "1.00000000\t0.00000000\r\n"},
        {TestArray::RampReIm, 4, true, "0\t0.00000000\t0.00000000\r\n",
         "3\t3.00000000\t3.00000000\r\n"},
        {TestArray::RampIm, 16384, false, "0.00000000\t0.00000000\r\n",
         "0.00000000\t16383.00000000\r\n"},
        {TestArray::Zero, 8, true, "0\t0.00000000\t0.00000000\r\n", "7\t0.00000000\t0.00000000\r\n"},
    };
    for (const auto& c : cases) {
        const std::string text = GenerateTestArray(c.kind, c.n, c.numbering);
        EXPECT_EQ(FirstLine(text), c.first) << c.n;
        EXPECT_EQ(LastLine(text), c.last) << c.n;
        size_t lines = 0;
        for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2)
            ++lines;
        EXPECT_EQ(lines, static_cast<size_t>(c.n));
    }
    EXPECT_NE(GenerateTestArray(TestArray::RampReIm, 4, true).find("2\t2.00000000\t2.00000000\r\n"),
              std::string::npos);
}

// Read back with the same numbering, a generated text is exactly one block.
TEST(GenerateTestArray, ReadsBackAsOneBlock)
{
    for (bool numbering : {false, true}) {
        RunOptions options;
        options.blockSize = 8;
        options.numbering = numbering;
        options.fft64 = true;
        options.inverse = false;
        // Zeros transform to zeros, so output equals input. Were the generated text a line short,
        // the trailing 1 2 3 would complete the block and show up as nonzero results.
        const test_support::RunResult result =
            test_support::RunText(options, GenerateTestArray(TestArray::Zero, 8, numbering) + "1 2 3");
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.output, GenerateTestArray(TestArray::Zero, 8, numbering));
    }
}

} // namespace
} // namespace tornel
