#include "transform_run.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "asm_fft.h"
#include "decimal_comma.h"
#include "errors.h"
#include "sample_line.h"
#include "sample_text.h"
#include "sim_fft.h"

namespace tornel {
namespace {

constexpr int kMaxSingleBlock = 16384;
constexpr int kMaxDoubleBlock = 1 << 20;

bool IsSinglePrecisionSize(int n)
{
    return n >= 2 && n <= kMaxSingleBlock && (n & (n - 1)) == 0;
}

// The engines let a component that leaves the float or double range become
// infinite; the run reports that as the overflow the arithmetic raised.
template <typename Complex>
void CheckFinite(const std::vector<Complex>& block)
{
    for (const Complex& z : block)
        if (!std::isfinite(z.Re) || !std::isfinite(z.Im))
            throw EOverflow();
}

// The working blocks of one run and the writing of a complete block.
class BlockTransformer {
public:
    BlockTransformer(const RunOptions& options, BlockObserver* numbers)
        : options_(options), numbers_(numbers)
    {
        const size_t n = static_cast<size_t>(options.blockSize);
        if (options.fft64) {
            double_.assign(n, TSimComplex{0.0, 0.0});
        } else {
            single_.assign(n, TAsmComplex{0.0f, 0.0f});
            scratch_.resize(n);
        }
        text_.resize(n * kMaxSampleLineLength);
        if (numbers_)
            input_.resize(n);
    }

    void SetRe(int i, float v)
    {
        if (options_.fft64)
            double_[i].Re = v;
        else
            single_[i].Re = v;
    }

    void SetIm(int i, float v)
    {
        if (options_.fft64)
            double_[i].Im = v;
        else
            single_[i].Im = v;
    }

    void TransformAndWrite(OutputSink& output)
    {
        if (numbers_)
            KeepInput();
        if (options_.fft64) {
            SimFFT(options_.blockSize, double_, options_.inverse);
            CheckFinite(double_);
            WriteLines(double_);
        } else {
            const bool reorder = options_.inverse ? options_.reorderIfft : options_.reorderFft;
            AsmFFT(single_.data(), options_.blockSize, options_.inverse, true, reorder,
                   scratch_.data());
            CheckFinite(single_);
            WriteLines(single_);
        }
        output.AppendBlock(std::string_view(text_.data(), textLength_));
        if (numbers_) {
            BlockNumbers block;
            block.index = index_;
            block.options = &options_;
            block.input = input_.data();
            if (options_.fft64)
                block.doubleResult = double_.data();
            else
                block.singleResult = single_.data();
            numbers_->BlockDone(block);
        }
        ++index_;
    }

private:
    // The double block holds single-precision values widened exactly, so
    // narrowing them back loses nothing.
    void KeepInput()
    {
        if (!options_.fft64) {
            input_ = single_;
            return;
        }
        for (size_t i = 0; i < input_.size(); ++i)
            input_[i] = {static_cast<float>(double_[i].Re), static_cast<float>(double_[i].Im)};
    }

    // Writes the block's lines into text_, sized once for the longest lines.
    template <typename Complex>
    void WriteLines(const std::vector<Complex>& block)
    {
        char* const start = text_.data();
        char* p = start;
        for (int k = 0; k < options_.blockSize; ++k)
            p = WriteSampleLine(p, options_.numbering, k, block[k].Re, block[k].Im);
        textLength_ = static_cast<size_t>(p - start);
    }

    const RunOptions& options_;
    BlockObserver* numbers_;
    int64_t index_ = 0;
    std::vector<TAsmComplex> input_;  // the block as read, kept for the observer only
    std::vector<TAsmComplex> single_;
    std::vector<TAsmComplex> scratch_;
    TSimComplexArray double_;
    std::string text_;
    size_t textLength_ = 0;
};

} // namespace

void RunTransform(const RunOptions& options, ByteSource& input, OutputSink& output,
                  BlockObserver* numbers)
{
    if (options.decimalComma) {
        RunOptions plain = options;
        plain.decimalComma = false;
        DecimalCommaSource commas(input);
        RunTransform(plain, commas, output, numbers);
        return;
    }
    const int n = options.blockSize;
    if (options.fft64 ? (n < 1 || n > kMaxDoubleBlock) : !IsSinglePrecisionSize(n))
        throw std::invalid_argument("block size " + std::to_string(n) +
                                    " is not supported by the chosen engine");

    BlockTransformer block(options, numbers);
    Tokenizer tokens(input);
    const int numbersPerSample = options.numbering ? 3 : 2;
    int taken = 0;  // numbers already taken for the sample being assembled
    int i = 0;      // index of that sample in the block
    for (; tokens.kind() != Tokenizer::Kind::End; tokens.Next()) {
        const Tokenizer::Kind kind = tokens.kind();
        if (kind != Tokenizer::Kind::Number && kind != Tokenizer::Kind::HexNumber)
            continue;
        const float v = ConvertToSingle(tokens.text());
        // With numbering the sample's number lands here first and is then
        // overwritten by the real part that follows it.
        if (taken < numbersPerSample - 1) {
            block.SetRe(i, v);
            ++taken;
            continue;
        }
        block.SetIm(i, v);
        taken = 0;
        if (++i == n) {
            block.TransformAndWrite(output);
            i = 0;
        }
    }
}

} // namespace tornel
