// The decimal-comma check and filter on arbitrary bytes. The finding must lie
// in the text (its example a piece of the line it names), and the filter,
// read in pieces whose sizes the first byte chooses, must give the text with
// exactly the commas between two digits turned into points.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decimal_comma.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

class PieceSource : public tornel::ByteSource {
public:
    PieceSource(std::string_view text, size_t piece) : text_(text), piece_(piece) {}
    size_t Read(char* dst, size_t n) override
    {
        const size_t count = std::min({n, piece_, text_.size()});
        text_.copy(dst, count);
        text_.remove_prefix(count);
        return count;
    }

private:
    std::string_view text_;
    size_t piece_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = data[0] % 9 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const tornel::CommaFinding finding = tornel::DetectDecimalCommas(text);
    if (finding.verdict != tornel::CommaVerdict::Plain) {
        if (finding.line < 1)
            std::abort();
        size_t lineStart = 0;
        for (int line = 1; line < finding.line; ++line) {
            const size_t lf = text.find('\n', lineStart);
            if (lf == std::string_view::npos)
                std::abort();
            lineStart = lf + 1;
        }
        const std::string_view line = text.substr(lineStart, text.find('\n', lineStart) - lineStart);
        if (finding.example.empty() || finding.example.size() > tornel::kMaxExample ||
            line.find(finding.example) == std::string_view::npos)
            std::abort();
    }

    std::string expected(text);
    for (size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == ',' && IsDigit(text[i - 1]) && IsDigit(text[i + 1]))
            expected[i] = '.';
    PieceSource inner(text, piece);
    tornel::DecimalCommaSource commas(inner);
    std::string read;
    char buffer[7];
    while (const size_t count = commas.Read(buffer, piece % sizeof buffer + 1))
        read.append(buffer, count);
    if (read != expected)
        std::abort();
    return 0;
}
