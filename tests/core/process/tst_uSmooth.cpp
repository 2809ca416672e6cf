#include "elevation/uFMXBILUtils.h"

#include "tests/support/bilTest.h"
#include "tests/support/reference_smooth.h"

#include <QRandomGenerator>
#include <QSize>

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST_F(BILTest, SmoothingMatchesTheDirectWindowSum)
{
    QRandomGenerator generator(testSeed());
    QRandomGenerator *random = &generator;
    SCOPED_TRACE(testing::Message() << "seed " << testSeed());
    const QSize shapes[] = {{1, 1}, {1, 7},  {7, 1},  {2, 2},    {3, 3},
                            {5, 4}, {13, 9}, {64, 3}, {37, 150}, {150, 131}};
    for (const QSize shape : shapes) {
        const int n = shape.width() * shape.height();
        for (int variant = 0; variant < 4; ++variant) {
            std::vector<int16_t> grid(size_t(n), 0);
            for (int16_t &s : grid) {
                switch (variant) {
                case 0: // extremes and many ties
                    s = std::array<int16_t, 4>{kLowest, kHighest, 0, 1}[random->bounded(4)];
                    break;
                case 1: // small values: halves happen often
                    s = int16_t(random->bounded(-3, 4));
                    break;
                default:
                    s = int16_t(random->bounded(-32768, 32768));
                }
                if (random->bounded(5) == 0) s = -500; // missing
            }
            const int32_t noData = variant == 3 ? 0 : -500;
            setGrid(shape.width(), shape.height(), grid, noData);
            for (int radius = 0; radius <= 4; ++radius) {
                const auto expected = ReferenceSmooth(radius);
                SmoothBIL(radius);
                ASSERT_EQ(data(n), expected) << shape.width() << 'x' << shape.height()
                                             << " variant " << variant << " radius " << radius;
            }
        }
    }
}

TEST_F(BILTest, WideRadiiMatchTheDirectWindowSumToo)
{
    // Beyond radius 127 the sums no longer fit 32 bits; beyond the grid's side nothing changes.
    std::vector<int16_t> grid(3 * 300);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = i % 7 == 0 ? kLowest : kHighest;
    setGrid(3, 300, grid, 0);
    for (int radius : {128, 200, 299, 5000}) {
        const auto expected = ReferenceSmooth(std::min(radius, 300));
        SmoothBIL(radius);
        ASSERT_EQ(data(900), expected) << "radius " << radius;
    }
}

TEST_F(BILTest, SmoothingCutsWindowsAtTheEdgesAndRoundsHalvesToEven)
{
    setGrid(3, 3, {10, 10, 10, 10, 20, 10, 10, 10, 10});
    SmoothBIL(1);
    EXPECT_EQ(data(9), (std::vector<int16_t>{12, 12, 12, 12, 11, 12, 12, 12, 12}));
    SmoothBIL(4);
    EXPECT_EQ(data(9), std::vector<int16_t>(9, 11));

    setGrid(2, 1, {12, 13});
    SmoothBIL(1);
    EXPECT_EQ(data(2), (std::vector<int16_t>{12, 12})); // 12.5

    setGrid(3, 1, {-32768, -5, -32768}, -32768);
    SmoothBIL(1);
    EXPECT_EQ(data(3), (std::vector<int16_t>{-5, -5, -5})); // holes fill from their neighbours
    setGrid(1, 1, {-32768}, -32768);
    SmoothBIL(3);
    EXPECT_EQ(BILData[0], 0);
}
