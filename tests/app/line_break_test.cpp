#include <gtest/gtest.h>

#include <string>

#include "byte_source.h"

namespace tornel {
namespace {

// Delivers its text a few bytes per call, so line breaks straddle reads.
class TrickleSource : public ByteSource {
public:
    TrickleSource(std::string text, size_t step) : text_(std::move(text)), step_(step) {}
    size_t Read(char* dst, size_t n) override
    {
        const size_t count = std::min({n, step_, text_.size() - pos_});
        text_.copy(dst, count, pos_);
        pos_ += count;
        return count;
    }

private:
    std::string text_;
    size_t step_;
    size_t pos_ = 0;
};

std::string Normalize(const std::string& text, size_t step, size_t readSize)
{
    TrickleSource inner(text, step);
    LineBreakNormalizer normalizer(inner);
    std::string result;
    char buffer[64];
    while (size_t count = normalizer.Read(buffer, readSize))
        result.append(buffer, count);
    return result;
}

TEST(LineBreakNormalizer, EveryLoneBreakBecomesCrLf)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"a\r\nb", "a\r\nb"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb"},      // LF CR ends two lines
        {"a\r\r\nb", "a\r\n\r\nb"},
        {"\n\r\n", "\r\n\r\n"},
        {"x\r\n\r\n\n", "x\r\n\r\n\r\n"},
    };
    for (const auto& c : cases)
        for (size_t step : {1, 2, 3, 100})
            for (size_t readSize : {1, 2, 64})
                EXPECT_EQ(Normalize(c.in, step, readSize), c.out)
                    << '"' << c.in << "\" step " << step << " read " << readSize;
}

} // namespace
} // namespace tornel
