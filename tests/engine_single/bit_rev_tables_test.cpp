/*
 * Checks the tables that give, for each frequency k, its position in the scrambled order of the
 * transform. Small tables are compared with literal values, larger ones are rebuilt by repeated
 * doubling from the two-entry table, and a parameterized suite tests the structure shared by all
 * sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "asm_tables.h"
#include "engine_test_support.h"

namespace {

std::vector<int> TableOf(int n)
{
    // n must be a size that has a table: for others the lookup returns null and the copy below
    // would read through it.
    const uint16_t* table = BitRevTable(n);
    return std::vector<int>(table, table + n);
}

TEST(BitRevTables, FirstTablesInFull)
{
    EXPECT_EQ(TableOf(2), (std::vector<int>{0, 1}));
    EXPECT_EQ(TableOf(4), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(TableOf(8), (std::vector<int>{0, 4, 2, 7, 1, 5, 3, 6}));
    EXPECT_EQ(TableOf(16),
              (std::vector<int>{0, 8, 4, 14, 2, 10, 7, 13, 1, 9, 5, 15, 3, 11, 6, 12}));
    EXPECT_EQ(TableOf(32), (std::vector<int>{0, 16, 8,  28, 4, 20, 14, 26, 2, 18, 10,
                                             31, 7, 23, 13, 25, 1, 17, 9, 29, 5, 21,
                                             15, 27, 3, 19, 11, 30, 6, 22, 12, 24}));
    const std::vector<int> start64 = {0, 32, 16, 56, 8, 40, 28, 52, 4, 36, 20, 62, 14, 46, 26, 50};
    const std::vector<int> table64 = TableOf(64);
    // The length comes from start64, so only the first 16 of the 64 entries are compared.
    EXPECT_TRUE(std::equal(start64.begin(), start64.end(), table64.begin()));
}

TEST(BitRevTables, StepOffsets)
{
    std::vector<uint16_t> source = {0, 1};
    int toggle = 1, offset = 1, size = 2;
    std::vector<int> offsets;
    while (size < 16384) {
        std::vector<uint16_t> target(2 * size);
        // The call advances size and offset in place, which is why target is allocated with 2 *
        // size beforehand. The first step takes size from 2 to 4 and offset from 1 to 2, which is
        // 4 / 3 + 1.
        ExtendBitRevTable(source.data(), target.data(), toggle, offset, size);
        offsets.push_back(offset);
        EXPECT_EQ(offset, size / 3 + 1) << "new size " << size;
        EXPECT_TRUE(std::equal(target.begin(), target.end(), BitRevTable(size)));
        source = target;
    }
    EXPECT_EQ(offsets,
              (std::vector<int>{2, 3, 6, 11, 22, 43, 86, 171, 342, 683, 1366, 2731, 5462}));
}

TEST(BitRevTables, UnsupportedSizesHaveNoTable)
{
    // 1 and 32768 are powers of two as well, but lie just outside the range 2 to 16384.
    for (int n : {-16, 0, 1, 3, 12, 32768})
        EXPECT_EQ(BitRevTable(n), nullptr) << n;
}

class BitRevTableOfSize : public ::testing::TestWithParam<int> {};

TEST_P(BitRevTableOfSize, IsAPermutationWithFixedLandmarks)
{
    const int n = GetParam();
    std::vector<int> sorted = TableOf(n);
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> identity(n);
    std::iota(identity.begin(), identity.end(), 0);
    // Equality with 0 to n - 1 rules out duplicates and out-of-range entries together.
    EXPECT_EQ(sorted, identity);
    if (n >= 4) {
        const std::vector<int> table = TableOf(n);
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[1], n / 2);
        EXPECT_EQ(table[n / 2], 1);
        EXPECT_EQ(table[n - 1], 3 * n / 4);
    }
}

// Even frequencies lie in the first half in the order of the half-size table,
// frequencies 4m + 1 in the third quarter and 4m - 1 in the fourth, each in
// the order of the quarter-size table.
TEST_P(BitRevTableOfSize, FollowsTheSplitRadixRecursion)
{
    const int n = GetParam();
    if (n < 8)
        GTEST_SKIP() << "the recursion needs a quarter table of two entries or more";
    const std::vector<int> table = TableOf(n), half = TableOf(n / 2), quarter = TableOf(n / 4);
    for (int k = 0; k < n; ++k) {
        // For n = 16, k = 5 gives 8 + quarter[1] = 10 and k = 3 gives 12 + quarter[1] = 14. At k =
        // n - 1 the quarter index reaches n / 4 and wraps to 0, giving 3n / 4 = 12.
        int expected;
        if (k % 2 == 0)
            expected = half[k / 2];
        else if (k % 4 == 1)
            expected = n / 2 + quarter[(k - 1) / 4];
        else
            expected = 3 * n / 4 + quarter[((k + 1) / 4) % (n / 4)];
        ASSERT_EQ(table[k], expected) << "k = " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, BitRevTableOfSize, ::testing::ValuesIn(EngineSizes()),
                         [](const auto& info) { return "N" + std::to_string(info.param); });

} // namespace
