/*
 * Reads number tokens from a byte source, gathers them into blocks of complex samples, transforms
 * each full block and hands its text to a sink. RunTransform drives the loop, and BlockTransformer
 * owns the working buffers and formats the result. Those buffers and the text buffer are reused
 * from block to block, so whatever a sink or observer receives must be used or copied before it
 * returns.
 */
#include "transform_run.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "block_transform.h"
#include "decimal_comma.h"
#include "errors.h"
#include "sample_line.h"
#include "sample_text.h"

namespace tornel {
namespace {

constexpr int kMaxSingleBlock = 16384;
constexpr int kMaxDoubleBlock = 1 << 20;

// A power of two shares no bit with its predecessor: 16 & 15 is 0, while 12 & 11 is 8. The lower
// limit also keeps out 0, which would pass the bit test.
bool IsSinglePrecisionSize(int n)
{
    return n >= 2 && n <= kMaxSingleBlock && (n & (n - 1)) == 0;
}

// The largest magnitude of a part of the block. The engines let a component
// that leaves the float or double range become infinite; the run reports
// that as the overflow the arithmetic raised.
template <typename Block>
double CheckedLargest(const Block& block)
{
    double largest = 0;
    for (const auto& z : block) {
        const double re = std::fabs(static_cast<double>(z.Re));
        const double im = std::fabs(static_cast<double>(z.Im));
        // The test comes before std::max because a NaN, for instance from infinity minus infinity,
        // could slip through the comparison unnoticed.
        if (!std::isfinite(re) || !std::isfinite(im))
            throw EOverflow();
        largest = std::max({largest, re, im});
    }
    return largest;
}

} // namespace

void CheckBlockSize(const RunOptions& options)
{
    const int n = options.blockSize;
    if (options.fft64 ? (n < 1 || n > kMaxDoubleBlock) : !IsSinglePrecisionSize(n))
        throw std::invalid_argument("block size " + std::to_string(n) +
                                    " is not supported by the chosen engine");
}

// Allocates only the chosen engine's buffers. The memory resource is not owned and must outlive
// this object.
BlockTransformer::BlockTransformer(const RunOptions& options, std::pmr::memory_resource* room)
    : options_(options), single_(room), scratch_(room)
{
    const size_t n = static_cast<size_t>(options.blockSize);
    if (options.fft64) {
        double_.assign(n, TSimComplex{0.0, 0.0});
    } else {
        single_.resize(n);
        scratch_.resize(n);
    }
}

// An upper bound that depends on the block size alone, so one buffer allocated before the first
// block serves the whole run.
size_t BlockTransformer::MaxTextLength() const
{
    return static_cast<size_t>(options_.blockSize) * kMaxSampleLineLength;
}

// Works on a copy, so the caller's samples stay as read and can still go to the observer. An
// overflow throws here, before any text of the block is written. The largest magnitude found is
// kept for TextLength().
void BlockTransformer::Transform(const TAsmComplex* samples)
{
    const int n = options_.blockSize;
    if (options_.fft64) {
        for (int i = 0; i < n; ++i)
            double_[i] = TSimComplex{samples[i].Re, samples[i].Im};
        SimFFT(n, double_, options_.inverse);
        largest_ = CheckedLargest(double_);
        return;
    }
    single_.assign(samples, samples + n);
    // Each direction has its own reorder flag; the other direction's flag has no effect.
    const bool reorder = options_.inverse ? options_.reorderIfft : options_.reorderFft;
    AsmFFT(single_.data(), n, options_.inverse, true, reorder, scratch_.data());
    largest_ = CheckedLargest(single_);
}

// Bounds the text of the block last transformed, so Transform() must come first. Every line is
// counted as if it had the last, widest line number and the largest magnitude.
size_t BlockTransformer::TextLength() const
{
    // The formatter may store up to kMaxFormattedLength bytes where a part
    // starts, beyond the end of a short part.
    return static_cast<size_t>(options_.blockSize) *
               SampleLineLength(options_.numbering, options_.blockSize - 1, FormattedLengthBound(largest_)) +
           kMaxFormattedLength;
}

char* BlockTransformer::Write(char* out) const
{
    return options_.fft64 ? WriteLines(double_.data(), out) : WriteLines(single_.data(), out);
}

// The returned pointers lead into this object and the caller's samples. The next Transform()
// overwrites the result they point to.
BlockNumbers BlockTransformer::Numbers(int64_t index, const TAsmComplex* samples) const
{
    BlockNumbers block;
    block.index = index;
    block.options = &options_;
    block.input = samples;
    if (options_.fft64)
        block.doubleResult = double_.data();
    else
        block.singleResult = single_.data();
    return block;
}

// Each call returns where the next line starts, so the final return value is the end of the
// block's text.
template <typename Complex>
char* BlockTransformer::WriteLines(const Complex* block, char* out) const
{
    for (int k = 0; k < options_.blockSize; ++k)
        out = WriteSampleLine(out, options_.numbering, k, block[k].Re, block[k].Im);
    return out;
}

void RunTransform(const RunOptions& options, ByteSource& input, OutputSink& output,
                  BlockObserver* numbers)
{
    CheckBlockSize(options);
    // Declared before the tokenizer that reads through it, so it outlives the tokenizer. It stays
    // empty when the option is off, and the input is then read directly.
    std::optional<DecimalCommaSource> commas;
    if (options.decimalComma)
        commas.emplace(input);
    SampleAssembler samples(options.blockSize, options.numbering);
    BlockTransformer transformer(options);
    const std::unique_ptr<char[]> text(new char[transformer.MaxTextLength()]);
    int64_t index = 0;
    for (Tokenizer tokens(commas ? *commas : input); tokens.kind() != Tokenizer::Kind::End; tokens.Next()) {
        const Tokenizer::Kind kind = tokens.kind();
        if (kind != Tokenizer::Kind::Number && kind != Tokenizer::Kind::HexNumber)
            continue;
        // True only when this number completes a block: with 16 samples that is the 32nd number,
        // or the 48th when each sample carries a line number.
        if (!samples.Add(commas ? ConvertCommaToken(tokens, *commas) : ConvertToSingle(tokens.text())))
            continue;
        const char* end = transformer.TransformAndWrite(samples.block(), text.get());
        output.AppendBlock(std::string_view(text.get(), static_cast<size_t>(end - text.get())));
        // No number has been added since the block was completed, so the assembler still holds the
        // samples this result came from.
        if (numbers)
            numbers->BlockDone(transformer.Numbers(index, samples.block()));
        ++index;
    }
}

} // namespace tornel
