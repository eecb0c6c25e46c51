#include "asm_passes.h"

#include <cstddef>

#include "asm_split_steps.h"

using namespace split_step;

namespace {

struct Forward {
    template <class W>
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { ForwardSplitStep(x, q, w); }
};

struct Inverse {
    template <class W>
    static void Step(TAsmComplex* x, std::ptrdiff_t q, W w) { InverseSplitStep(x, q, w); }
};

// Index k uses entry k - 1 of the table: (cos, sin) of k 2 pi / N.
template <class Direction>
void QuarterTablePass(TAsmComplex* block, const TAsmComplex* table, int count)
{
    const std::ptrdiff_t q = 2 * count;
    Direction::Step(block, q, UnitTwiddle{});
    for (std::ptrdiff_t k = 1; k < q; ++k)
        Direction::Step(block + k, q, Twiddle{table[k - 1].Re, table[k - 1].Im});
}

// Index k < N/8 uses entry k - 1 as it is; index N/8 multiplies by SqrtHalf
// alone; index k > N/8 reads the table backwards, entry q - k - 1 with cosine
// and sine exchanged (cos of k 2 pi / N is sin of (q - k) 2 pi / N).
template <class Direction>
void HalfTablePass(TAsmComplex* block, const TAsmComplex* table, int count)
{
    const std::ptrdiff_t q = 2 * count;
    Direction::Step(block, q, UnitTwiddle{});
    for (std::ptrdiff_t k = 1; k < count; ++k)
        Direction::Step(block + k, q, Twiddle{table[k - 1].Re, table[k - 1].Im});
    Direction::Step(block + count, q, SqrtHalfTwiddle{});
    for (std::ptrdiff_t k = count + 1; k < q; ++k)
        Direction::Step(block + k, q, Twiddle{table[q - k - 1].Im, table[q - k - 1].Re});
}

} // namespace

void SplitRadixFwd(TAsmComplex* block, const TAsmComplex* table, int count)
{
    QuarterTablePass<Forward>(block, table, count);
}

void SplitRadixInv(TAsmComplex* block, const TAsmComplex* table, int count)
{
    QuarterTablePass<Inverse>(block, table, count);
}

void SplitRadixFwdHalf(TAsmComplex* block, const TAsmComplex* table, int count)
{
    HalfTablePass<Forward>(block, table, count);
}

void SplitRadixInvHalf(TAsmComplex* block, const TAsmComplex* table, int count)
{
    HalfTablePass<Inverse>(block, table, count);
}
