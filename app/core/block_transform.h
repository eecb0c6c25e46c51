#pragma once
// The two halves of the transform run that both the sequential and the
// parallel run use: grouping numbers into samples and blocks, and
// transforming a complete block and writing its lines.
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "asm_fft.h"
#include "sim_fft.h"
#include "transform_run.h"

namespace tornel {

// Raises std::invalid_argument when the chosen engine does not take the
// block size.
void CheckBlockSize(const RunOptions& options);

// Takes the numbers of the text in order: two per sample (three with
// numbering, the first of them discarded) and blockSize samples per block.
class SampleAssembler {
public:
    SampleAssembler(int blockSize, bool numbering)
        : block_(static_cast<size_t>(blockSize)), lastPart_(numbering ? 2 : 1)
    {
    }

    // Stores the next number; returns true when it completed a block, which
    // block() then holds until the next call.
    bool Add(float v)
    {
        // With numbering the sample's number lands in Re first and is then
        // overwritten by the real part that follows it.
        if (taken_ < lastPart_) {
            block_[sample_].Re = v;
            ++taken_;
            return false;
        }
        block_[sample_].Im = v;
        taken_ = 0;
        if (++sample_ < block_.size())
            return false;
        sample_ = 0;
        return true;
    }

    const TAsmComplex* block() const { return block_.data(); }

private:
    std::vector<TAsmComplex> block_;
    int lastPart_;   // index of the imaginary part among a sample's numbers
    int taken_ = 0;  // numbers already taken for the sample being assembled
    size_t sample_ = 0;
};

// The working blocks of one run: transforms a complete block with the chosen
// engine and writes its lines.
class BlockTransformer {
public:
    // The single-precision engine's blocks are taken from room.
    explicit BlockTransformer(const RunOptions& options,
                              std::pmr::memory_resource* room = std::pmr::get_default_resource());

    // Room the lines of any block need.
    size_t MaxTextLength() const;

    // Transforms the blockSize samples. An arithmetic overflow raises
    // EOverflow.
    void Transform(const TAsmComplex* samples);
    // Room the lines of the block just transformed need, from its largest
    // magnitude: at most MaxTextLength(), near the real length.
    size_t TextLength() const;
    // Writes the lines of the block just transformed to out, which has
    // TextLength() bytes of room; returns the end of the lines.
    char* Write(char* out) const;

    // Transform and Write; out has MaxTextLength() bytes of room.
    char* TransformAndWrite(const TAsmComplex* samples, char* out)
    {
        Transform(samples);
        return Write(out);
    }

    // The numbers of the block just transformed, for an observer.
    BlockNumbers Numbers(int64_t index, const TAsmComplex* samples) const;

private:
    template <typename Complex>
    char* WriteLines(const Complex* block, char* out) const;

    const RunOptions& options_;
    double largest_ = 0;  // the largest magnitude of a part of the block
    std::pmr::vector<TAsmComplex> single_;
    std::pmr::vector<TAsmComplex> scratch_;
    TSimComplexArray double_;
};

} // namespace tornel
