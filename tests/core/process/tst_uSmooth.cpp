/*
 * Checks height-grid smoothing against brute-force references. SmoothBIL on the fixture grid is
 * compared with ReferenceSmooth, and smoothedWholeRange with the minimum and maximum of
 * smoothWhole's output. SharedWholeRows is compared with a single smoothWhole run. Random grids
 * come from testSeed, and the seed is traced so a failing grid can be rebuilt. The relief helper
 * builds int16 or float heights with chosen patterns of missing cells, and a HeightsView over
 * exactly one of its two arrays.
 */
#include "elevation/process/uSharedWholeRows.h"
#include "elevation/process/uSmooth.h"
#include "elevation/uFMXBILUtils.h"

#include "tests/support/bilTest.h"
#include "tests/support/reference_smooth.h"

#include <QRandomGenerator>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

TEST_F(BILTest, SmoothingMatchesTheDirectWindowSum)
{
    QRandomGenerator generator(testSeed());
    QRandomGenerator *random = &generator;
    // The seed goes into every failure message so a random grid that breaks can be rebuilt.
    SCOPED_TRACE(testing::Message() << "seed " << testSeed());
    // One-cell and one-line shapes sit beside wide ones, so windows get cut at one, two or all
    // four edges.
    const QSize shapes[] = {{1, 1}, {1, 7},  {7, 1},  {2, 2},    {3, 3},
                            {5, 4}, {13, 9}, {64, 3}, {37, 150}, {150, 131}};
    for (const QSize shape : shapes) {
        const int n = shape.width() * shape.height();
        // Variants 0 to 2 choose the sample values. Variant 3 takes the full-range values of the
        // default case but makes 0 the missing flag, so the -500 cells planted below become
        // ordinary heights.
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
                // About one cell in five is overwritten with -500, so windows hold a mix of
                // present and missing samples, and some hold none.
                if (random->bounded(5) == 0) s = -500; // missing
            }
            const int32_t noData = variant == 3 ? 0 : -500;
            setGrid(shape.width(), shape.height(), grid, noData);
            // Each radius computes its expected grid with ReferenceSmooth just before SmoothBIL
            // runs, so both see the same input.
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
    // Every seventh sample is kLowest and the rest are kHighest, which pushes the window sums
    // toward their largest magnitude.
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = i % 7 == 0 ? kLowest : kHighest;
    setGrid(3, 300, grid, 0);
    // At 128 a full 257 by 257 window holds 66049 cells, and 66049 times 32767 exceeds 2^31. At
    // 127, 65025 cells still fit.
    for (int radius : {128, 200, 299, 5000}) {
        // The grid is 300 rows tall, so radius 5000 must give what radius 300 gives: that window
        // already spans the whole grid.
        const auto expected = ReferenceSmooth(std::min(radius, 300));
        SmoothBIL(radius);
        ASSERT_EQ(data(900), expected) << "radius " << radius;
    }
}

TEST_F(BILTest, SmoothingCutsWindowsAtTheEdgesAndRoundsHalvesToEven)
{
    // Corner cell: the window is cut to 10, 10, 10, 20, mean 12.5, rounded to even 12. Edge cell:
    // 70 over 6 is 11.67, so 12. Centre: 100 over 9 is 11.1, so 11.
    setGrid(3, 3, {10, 10, 10, 10, 20, 10, 10, 10, 10});
    SmoothBIL(1);
    EXPECT_EQ(data(9), (std::vector<int16_t>{12, 12, 12, 12, 11, 12, 12, 12, 12}));
    // Radius 4 covers all nine cells from every position, so each gets 100 over 9, rounded to 11.
    SmoothBIL(4);
    EXPECT_EQ(data(9), std::vector<int16_t>(9, 11));

    setGrid(2, 1, {12, 13});
    SmoothBIL(1);
    EXPECT_EQ(data(2), (std::vector<int16_t>{12, 12})); // 12.5

    setGrid(3, 1, {-32768, -5, -32768}, -32768);
    SmoothBIL(1);
    EXPECT_EQ(data(3), (std::vector<int16_t>{-5, -5, -5})); // holes fill from their neighbours
    // With every sample in the window missing, the cell becomes 0.
    setGrid(1, 1, {-32768}, -32768);
    SmoothBIL(3);
    EXPECT_EQ(BILData[0], 0);
}

namespace {

// Relief of hills and noise, int16 or float, with missing cells as asked:
// none, scattered ones, a void wider than any window but the widest, or all.
struct Relief
{
    // Heights in whole metres, with -9999 marking a missing cell.
    std::vector<int16_t> whole;
    // The same heights as floats, with NaN marking a missing cell.
    std::vector<float> real;
    // Points into whole or real according to the real flag, never both.
    bil::HeightsView view;
};

// Heights are two sine waves plus noise in -40 to 40. voids selects 0 none, 1 about one cell in
// twenty at random, 2 a 40 by 40 square starting at a third of the width and a quarter of the
// height, 3 every cell.
Relief relief(int w, int h, bool real, int voids, QRandomGenerator &random)
{
    constexpr int16_t noData = -9999;
    Relief r;
    r.whole.resize(size_t(w) * size_t(h));
    r.real.resize(r.whole.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            // Above sea level, so that an empty window's 0 is the lowest.
            const double v = 1500 + 800 * std::sin(x / 23.0) * std::cos(y / 31.0) +
                             300 * std::sin(x / 7.0 + y / 5.0) + random.bounded(-40, 41);
            bool missing =
                voids == 3 || (voids == 1 && random.bounded(20) == 0) ||
                (voids == 2 && x >= w / 3 && x < w / 3 + 40 && y >= h / 4 && y < h / 4 + 40);
            r.whole[i] = missing ? noData : int16_t(std::lround(v));
            // Float heights carry an extra 0.37 so they never fall on whole metres and must be
            // rounded.
            r.real[i] = missing ? std::numeric_limits<float>::quiet_NaN() : float(v + 0.37);
        }
    if (real && voids == 1) {
        // Infinities are heights of no number, but not missing to the whole metres.
        r.real[5] = std::numeric_limits<float>::infinity();
        r.real[17] = -std::numeric_limits<float>::infinity();
    }
    // The unused array's pointer is null. The view points into r's own vectors, so a copied Relief
    // would still read the original's arrays.
    r.view = {w, h, real ? nullptr : r.whole.data(), noData, real ? r.real.data() : nullptr};
    return r;
}

} // namespace

TEST(SmoothedRange, IsTheLowestAndHighestWholeMetreOfTheSmoothedRegion)
{
    QRandomGenerator random(testSeed());
    SCOPED_TRACE(testing::Message() << "seed " << testSeed());
    // The whole grid, an inset block, a single column, a single row, and the bottom-right cell
    // alone.
    const bil::CellRegion regions[] = {{0, 0, 300, 200},
                                       {17, 9, 250, 190},
                                       {40, 100, 41, 200},
                                       {0, 77, 300, 78},
                                       {299, 199, 300, 200}};
    for (const bool real : {false, true})
        for (int voids = 0; voids < 4; ++voids) {
            const Relief grid = relief(300, 200, real, voids, random);
            for (const int radius : {0, 1, 4, 20, 400})
                for (const bil::CellRegion &region : regions) {
                    std::vector<int16_t> smoothed(size_t(region.columns()) * size_t(region.rows()));
                    bil::smoothWhole(grid.view, radius, region, smoothed.data(), region.columns());
                    const auto [low, high] = std::minmax_element(smoothed.begin(), smoothed.end());
                    // The range must equal the brute-force minimum and maximum for every
                    // combination of type, voids, radius and region.
                    ASSERT_EQ(bil::smoothedWholeRange(grid.view, radius, region),
                              bil::HeightRange(*low, *high))
                        << (real ? "floats" : "int16") << " voids " << voids << " radius " << radius
                        << " region " << region.x0 << ',' << region.y0 << ',' << region.x1 << ','
                        << region.y1;
                }
        }
}

TEST(SmoothedRange, ReachesSamplesBeyondTheRegionAndItsBlocks)
{
    // A peak just beyond the region's right edge, in the next block of cells,
    // lifts the region's highest mean.
    std::vector<int16_t> flat(200 * 100, 100);
    // Peak at column 66, row 90. With radius 4, cell (63, 90) sees columns 59 to 67 and rows 86 to
    // 94: 80 cells of 100 plus the peak, and 38000 over 81 is 469.1, so the highest mean is 469.
    flat[90 * 200 + 66] = 30000;
    const bil::HeightsView view{200, 100, flat.data(), -32768, nullptr};
    const bil::CellRegion region{0, 0, 64, 100};
    EXPECT_EQ(bil::smoothedWholeRange(view, 4, region), bil::HeightRange(100, 469));
}

TEST(SharedWholeRows, HandsBothReadersTheRowsOfOneSmoothing)
{
    QRandomGenerator random(testSeed());
    SCOPED_TRACE(testing::Message() << "seed " << testSeed());
    const Relief grid = relief(200, 500, false, 1, random);
    const bil::CellRegion region{13, 21, 190, 480};
    const int columns = region.columns(), rows = region.rows();
    std::vector<int16_t> expected(size_t(columns) * size_t(rows));
    bil::smoothWhole(grid.view, 3, region, expected.data(), columns);

    // Each reader asks for bands with the row above them, as PNG's Up filter
    // does, on two threads; reader 1 in bands of another height, and, where
    // it leaves early, only for the first half of the rows.
    for (const int kept : {1, 8, 1000})
        for (const bool leavesEarly : {false, true}) {
            // A fresh SharedWholeRows is built for each combination. kept is varied to show that
            // the rows handed out do not depend on it.
            bil::SharedWholeRows shared(grid.view, 3, region, kept);
            std::vector<int16_t> got[2];
            bil::runAtOnce(2, [&](int reader) {
                const int bandRows = reader == 0 ? 17 : 40;
                const int end = reader == 1 && leavesEarly ? rows / 2 : rows;
                got[reader].assign(expected.size(), 0);
                // The band count is the ceiling of end over bandRows. shareTasks hands band
                // numbers to two workers through next until next returns a negative value.
                bil::shareTasks((end + bandRows - 1) / bandRows,
                                [&](const auto &next) {
                                    for (int b; (b = next()) >= 0;) {
                                        // Each band starts one row early, so neighbouring bands
                                        // both ask for their shared boundary row. For bandRows 17,
                                        // band 1 asks for rows 16 to 33.
                                        const int first = std::max(0, b * bandRows - 1),
                                                  last = std::min(end, (b + 1) * bandRows);
                                        std::vector<int16_t> band(size_t(last - first) *
                                                                  size_t(columns));
                                        shared.rows(reader, first, last - first, band.data());
                                        std::copy(band.begin(), band.end(),
                                                  got[reader].begin() + ptrdiff_t(first) * columns);
                                    }
                                },
                                2);
                // Each reader calls leave once it has asked for all its bands, including the
                // reader that stopped at half.
                shared.leave(reader);
            });
            EXPECT_EQ(got[0], expected) << "kept " << kept;
            std::vector<int16_t> half = expected;
            // Rows past the early reader's end were never asked for and stay at the 0 they were
            // assigned.
            if (leavesEarly) std::fill(half.begin() + ptrdiff_t(rows / 2) * columns, half.end(), 0);
            EXPECT_EQ(got[1], half) << "kept " << kept << (leavesEarly ? ", left early" : "");
        }
}
