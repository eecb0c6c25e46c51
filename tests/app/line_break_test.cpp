#include <gtest/gtest.h>

#include <random>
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

std::string ReadAll(ByteSource& source, size_t readSize)
{
    std::string result;
    char buffer[256];
    while (size_t count = source.Read(buffer, readSize))
        result.append(buffer, count);
    return result;
}

std::string Normalize(const std::string& text, size_t step, size_t readSize)
{
    TrickleSource inner(text, step);
    LineBreakNormalizer normalizer(inner);
    return ReadAll(normalizer, readSize);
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

// Byte by byte: a CR or a lone LF becomes CR LF, the LF after a CR is
// dropped.
std::string NormalizeModel(const std::string& text)
{
    std::string out;
    bool afterCr = false;
    for (const char c : text) {
        if (c == '\n' && afterCr) {
            afterCr = false;
            continue;
        }
        afterCr = c == '\r';
        if (c == '\r' || c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

TEST(LineBreakNormalizer, LongRandomTextsMatchTheModel)
{
    // Long runs of CR LF pairs and plain bytes with the odd lone break, so
    // the sixteen-byte runs start, end and get cut at every offset.
    std::mt19937 random(3);
    for (int i = 0; i < 300; ++i) {
        std::string text;
        const size_t length = random() % 400;
        const unsigned oddBreaks = random() % 3;  // 0: well-formed text only
        while (text.size() < length) {
            const unsigned r = random() % 64;
            if (r < 8)
                text += "\r\n";
            else if (r < 8 + oddBreaks)
                text += r % 2 ? '\r' : '\n';
            else
                text += static_cast<char>('a' + r % 26);
        }
        for (size_t step : {1, 7, 1000})
            for (size_t readSize : {3, 17, 64, 256})
                ASSERT_EQ(Normalize(text, step, readSize), NormalizeModel(text))
                    << "text " << i << " step " << step << " read " << readSize;
    }
}

TEST(LineBreakNormalizer, PiecesWithEveryKindOfBreakMatchTheModel)
{
    // Lines of random length ending in any of LF, CR, CR LF and LF CR, so
    // lone breaks, pairs and runs of breaks fall at every offset of the
    // sixteen-byte blocks and at the ends of the reads and of the piece.
    static const char* const kBreaks[] = {"\n", "\r", "\r\n", "\n\r"};
    std::mt19937 random(5);
    for (int i = 0; i < 400; ++i) {
        std::string text;
        const size_t length = random() % 600;
        const unsigned kinds = 1 + random() % 4;  // LF only, then more kinds
        const unsigned longest = 1 + random() % 40;
        while (text.size() < length) {
            text.append(random() % longest, 'a' + random() % 26);
            text += kBreaks[random() % kinds];
        }
        text.resize(length);
        const bool afterCr = random() % 2;
        const std::string expected =
            NormalizeModel(afterCr && !text.empty() && text[0] == '\n' ? text.substr(1) : text);
        for (size_t readSize : {1, 5, 33, 64, 100, 256}) {
            NormalizedPiece piece(text, afterCr);
            ASSERT_EQ(ReadAll(piece, readSize), expected)
                << "text " << i << " read " << readSize << " after CR " << afterCr;
        }
        for (size_t step : {1, 31, 1000})
            ASSERT_EQ(Normalize(text, step, 256), NormalizeModel(text)) << "text " << i << " step " << step;
    }
}

} // namespace
} // namespace tornel
