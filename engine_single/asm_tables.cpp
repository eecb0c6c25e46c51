#include "asm_tables.h"

#include <cmath>

#include "extended_precision.h"

namespace {

constexpr int MaxSize = 16384;

uint16_t BitRevArea[2 * MaxSize - 2] = {0, 1};

uint16_t* BitRevTableAt(int n) { return BitRevArea + (n - 2); }

template <int... Sizes>
void MakeTwiddleTablesOf(std::integer_sequence<int, Sizes...>)
{
    (MakeTwiddleTable(Sizes, TwiddleTable<Sizes>), ...);
}

} // namespace

// One doubling step. Each entry of the old table appears twice, doubled; then
// a window of m entries starting at the new offset gets 1 added. Plain bit
// reversal would put that window at m; the offset floor(2m/3) + 1 gives the
// conjugate-pair split-radix order instead.
void ExtendBitRevTable(const uint16_t* source, uint16_t* target, int& toggle, int& offset,
                       int& size)
{
    const int m = size;
    toggle = 1 - toggle;
    offset = 2 * offset - toggle;
    size = 2 * size;
    for (int i = 0; i < m; ++i) {
        target[i] = static_cast<uint16_t>(2 * source[i]);
        target[i + m] = static_cast<uint16_t>(2 * source[i]);
    }
    for (int j = offset; j < offset + m; ++j)
        ++target[j];
}

void MakeBitRevTables()
{
    int toggle = 1, offset = 1, size = 2;
    for (int m = 2; m < MaxSize; m *= 2)
        ExtendBitRevTable(BitRevTableAt(m), BitRevTableAt(2 * m), toggle, offset, size);
}

const uint16_t* BitRevTable(int32_t N)
{
    if (N < 2 || N > MaxSize || (N & (N - 1)) != 0)
        return nullptr;
    return BitRevTableAt(N);
}

// The step t is 2 pi / N rounded to double; k t is exact in long double, and
// each cosine and sine is rounded to float once.
void MakeTwiddleTable(int n, TAsmComplex* table)
{
    const ExtFloat step = static_cast<double>(kExtTwoPi / n);
    for (int k = 1; k <= TwiddleTableLength(n); ++k) {
        const ExtFloat angle = k * step;
        table[k - 1].Re = static_cast<float>(ExtCos(angle));
        table[k - 1].Im = static_cast<float>(ExtSin(angle));
    }
}

void MakeTwiddleTables()
{
    MakeTwiddleTablesOf(DriverSizes{});
}
