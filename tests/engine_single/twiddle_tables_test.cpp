/*
 * Checks the stored cosines and sines against listed bit patterns, against values recomputed in
 * double precision, and against the symmetry that lets large sizes store half as much. The tables
 * are templates on the size, so they are first gathered into a run-time list that the tests loop
 * over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "asm_split_steps.h"
#include "asm_tables.h"
#include "engine_test_support.h"

namespace {

// Entry j holds the twiddle of index j + 1; index 0 is the factor 1 and is not stored. The view
// points at the table and does not own it.
struct TableView {
    int n;
    const TAsmComplex* entries;
    int length;
};

// Expands the compile-time sizes into one view each, in the order of the sequence, on which the
// list of expected lengths relies.
template <int... Sizes>
std::vector<TableView> ViewsOf(std::integer_sequence<int, Sizes...>)
{
    return {TableView{Sizes, TwiddleTable<Sizes>, TwiddleTableLength(Sizes)}...};
}

const std::vector<TableView> tables = ViewsOf(DriverSizes{});

TableView TableOfSize(int n)
{
    for (const TableView& view : tables)
        if (view.n == n)
            return view;
    // An unlisted size yields a null table of length 0, so callers must ask for a listed one.
    return {};
}

// (cos, sin) of k 2 pi / N computed in double precision, rounded to float.
TAsmComplex DoubleTwiddle(int n, int k)
{
    const double angle = k * (2 * 3.14159265358979323846 / n);
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

TEST(TwiddleTables, Lengths)
{
    // Up to 512 points a table has N/4 - 1 entries, from 1024 on N/8 - 1; thus 512 and 1024 both
    // have 127.
    const std::vector<int> want = {7, 15, 31, 63, 127, 127, 255, 511, 1023, 2047};
    std::vector<int> got;
    int total = 0;
    for (const TableView& view : tables) {
        got.push_back(view.length);
        total += view.length;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(total, 4206);
}

TEST(TwiddleTables, ListedBitPatterns)
{
    struct Listed {
        int n;
        int entry;
        uint32_t cosine;
        uint32_t sine;
    };
    // Entry 3 of the 32-point table is index 4, an eighth of a turn, where cosine and sine are
    // equal.
    const Listed listed[] = {
        {32, 0, 0x3F7B14BE, 0x3E47C5C2},    {32, 3, 0x3F3504F3, 0x3F3504F3},
        {32, 6, 0x3E47C5C2, 0x3F7B14BE},    {1024, 0, 0x3F7FFEC4, 0x3BC90F88},
        {1024, 126, 0x3F36206C, 0x3F33E7BC}, {16384, 0, 0x3F7FFFFF, 0x39C90FDA},
        {16384, 2046, 0x3F3516B8, 0x3F34F32D},
    };
    for (const Listed& want : listed) {
        const TAsmComplex got = TableOfSize(want.n).entries[want.entry];
        EXPECT_EQ(Bits(got.Re), want.cosine) << want.n << " entry " << want.entry;
        EXPECT_EQ(Bits(got.Im), want.sine) << want.n << " entry " << want.entry;
    }
}

// Each entry is the float nearest to the exact cosine and sine, which double
// precision already settles for every entry.
TEST(TwiddleTables, EveryEntryMatchesDoublePrecision)
{
    for (const TableView& view : tables)
        for (int j = 0; j < view.length; ++j)
            ASSERT_TRUE(SameBits(view.entries[j], DoubleTwiddle(view.n, j + 1)))
                << view.n << " entry " << j;
}

TEST(TwiddleTables, QuarterTablesAreMirrorSymmetric)
{
    for (const TableView& view : tables) {
        // Larger tables stop short of N/8 and have no mirrored half to compare.
        if (view.n > 512)
            continue;
        for (int j = 0; j < view.length; ++j) {
            // Index k pairs with N/4 - k: at 32 points entry 0 mirrors entry 6, and entry 3
            // mirrors itself.
            const TAsmComplex mirrored = view.entries[view.length - 1 - j];
            ASSERT_TRUE(SameBits(view.entries[j], TAsmComplex{mirrored.Im, mirrored.Re}))
                << view.n << " entry " << j;
        }
    }
}

// The half-table passes take index N/4 - k from entry k - 1 with cosine and
// sine exchanged, and SqrtHalf at N/8: bit for bit what a full quarter table
// would hold.
TEST(TwiddleTables, HalfTablesStandForQuarterTables)
{
    for (const TableView& view : tables) {
        if (view.n < 1024)
            continue;
        const int quarter = view.n / 4, eighth = view.n / 8;
        const float r = split_step::SqrtHalf;
        EXPECT_TRUE(SameBits(DoubleTwiddle(view.n, eighth), TAsmComplex{r, r}));
        // For N = 1024, k from 1 to 127 covers the indices 255 down to 129; index 128 was checked
        // separately above.
        for (int k = 1; k < eighth; ++k) {
            const TAsmComplex entry = view.entries[k - 1];
            const TAsmComplex exchanged{entry.Im, entry.Re};
            ASSERT_TRUE(SameBits(DoubleTwiddle(view.n, quarter - k), exchanged))
                << view.n << " k " << k;
        }
    }
}

} // namespace
