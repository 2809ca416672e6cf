/*
 * Tests the grid's drawing and queries, each working on the global grid that setGrid fills. They
 * cover the grey a height gets from the scanned range, the scan for a region's minimum, maximum
 * and range, rendering one pixel per sample, and reading a height or a cell's map position.
 */
#include "elevation/uFMXBILUtils.h"

#include "tests/support/bilTest.h"

#include <QImage>
#include <QPointF>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

TEST(BILColors, HeightColorSpreadsTheScannedRangeWithHalvesToEven)
{
    const struct
    {
        int16_t min;
        uint32_t range;
        int16_t height;
        int grey;
    } cases[] = {
        {-100, 200, -100, 0},
        {-100, 200, 0, 128},
        {-100, 200, 100, 255},
        {0, 510, 1, 0},
        {0, 510, 3, 2},
        {0, 510, 5, 2},
        {kLowest, 65535, kLowest, 0},
        {kLowest, 65535, 0, 128},
        {kLowest, 65535, kHighest, 255},
        {37, 0, 37, 0},
        {10, 100, 5, 0},
        {10, 100, 200, 255},
    };
    for (const auto &c : cases) {
        BILMin = c.min;
        BILRange = c.range;
        EXPECT_EQ(HeightColor(c.height), MakeColor(c.grey, c.grey, c.grey))
            << "min " << c.min << " range " << c.range << " height " << c.height;
    }
}

TEST(BILRender, ScanFindsTheRegionsExtremes)
{
    setGrid(4, 3, {5, 5, 5, 5, 5, 37, 37, 5, 5, 37, 37, -9});
    // End corners are exclusive: columns 1 to 2 and rows 1 to 2 hold only 37.
    ScanBILRange(1, 1, 3, 3);
    EXPECT_EQ(BILMin, 37);
    EXPECT_EQ(BILMax, 37);
    EXPECT_EQ(BILRange, 0u);
    ScanBILRange(0, 0, 4, 3);
    EXPECT_EQ(BILMin, -9);
    EXPECT_EQ(BILMax, 37);
    // The range is max minus min: 37 - (-9) = 46.
    EXPECT_EQ(BILRange, 46u);

    setGrid(2, 1, {kLowest, kHighest}, 0);
    ScanBILRange(0, 0, 2, 1);
    // The range is unsigned and 32 bits wide, because the span from lowest to highest exceeds
    // int16_t.
    EXPECT_EQ(BILRange, 65535u);

    // An empty region holds just its corner; one at the grid's edge reads nothing.
    setGrid(2, 2, {1, 2, 3, 4});
    // A region of zero width still reads its corner sample, (1, 1), which holds 4.
    ScanBILRange(1, 1, 1, 2);
    EXPECT_EQ(BILMin, 4);
    EXPECT_EQ(BILRange, 0u);
    // A corner outside the grid reads nothing and leaves a range of 0.
    ScanBILRange(2, 2, 2, 2);
    EXPECT_EQ(BILRange, 0u);
}

TEST(BILRender, RendersTheRegionOnePixelPerSample)
{
    rampColors();
    std::vector<int16_t> grid(7 * 5);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = int16_t(i * 100 - 1000);
    setGrid(7, 5, grid);
    // Made at the wrong size and format, so the test shows that RenderBIL sets both.
    QImage bitmap(40, 2, QImage::Format_RGB32);
    RenderBIL(bitmap, TextureColor, 1, 2, 6, 5);
    // The region covers columns 1 to 5 and rows 2 to 4: 5 x 3 pixels.
    ASSERT_EQ(bitmap.size(), QSize(5, 3));
    ASSERT_EQ(bitmap.format(), QImage::Format_ARGB32);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(bitmap.pixel(i, j), BILColorOf(grid[size_t((2 + j) * 7 + 1 + i)]));

    // x runs from 3 to 3, so the region is empty and the bitmap gets no width.
    RenderBIL(bitmap, TextureColor, 3, 3, 3, 5);
    EXPECT_EQ(bitmap.width(), 0);
}
// ==================================================================== queries

TEST_F(BILTest, HeightAtReadsTheSampleAsReadOrNothing)
{
    constexpr int32_t noData = -9999;
    // 3 x 2, one missing sample, the extremes, and a smoothing that must not show.
    setGrid(3, 2, {5, noData, kHighest, -12, int16_t(kLowest + 1), 0}, noData);
    // Smoothing runs first, to show that BILHeightAt returns the samples as read.
    SmoothBIL(1);
    struct Case
    {
        const char *name;
        int x, y;
        std::optional<int16_t> height;
    };
    const Case cases[] = {
        {"a normal sample", 0, 0, 5},
        {"a missing sample", 1, 0, std::nullopt},
        {"the highest height", 2, 0, kHighest},
        {"a negative height", 0, 1, -12},
        {"the lowest valid height", 1, 1, int16_t(kLowest + 1)},
        {"zero", 2, 1, 0},
        {"left of the grid", -1, 0, std::nullopt},
        {"right of the grid", 3, 0, std::nullopt},
        {"above the grid", 0, -1, std::nullopt},
        {"below the grid", 0, 2, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BILHeightAt(c.x, c.y), c.height) << c.name;
}

TEST_F(BILTest, MapPositionIsTheCellCentreOfTheGeoreference)
{
    struct Case
    {
        const char *name;
        std::optional<bil::GeoReference> geo;
        double column, row;
        std::optional<QPointF> position;
    };
    // A cell's centre lies half a cell in from its corner: column 3 gives 11 + 3.5 * 0.25 =
    // 11.875, and row 5 gives 58 - 5.5 * 0.125 = 57.3125.
    const bil::GeoReference geographic{11.0, 58.0, 0.25, 0.125, true};
    const bil::GeoReference projected{500000, 6400000, 30, 30, false};
    const Case cases[] = {
        {"no georeference", std::nullopt, 0, 0, std::nullopt},
        {"the upper-left cell", geographic, 0, 0, QPointF(11.125, 57.9375)},
        {"a cell further in", geographic, 3, 5, QPointF(11.875, 57.3125)},
        {"a projected cell", projected, 2, 1, QPointF(500075, 6399955)},
        {"before the first column", projected, -1, 0, QPointF(499985, 6399985)},
    };
    for (const Case &c : cases) {
        BILGeoRef = c.geo;
        EXPECT_EQ(BILMapPosition(c.column, c.row), c.position) << c.name;
    }
    // Resets the georeference, so later tests see none.
    BILGeoRef.reset();
}
