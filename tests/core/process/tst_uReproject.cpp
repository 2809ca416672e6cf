// Reprojecting to UTM, held against gdalwarp, and the layouts it gives.
#include "elevation/export/uExport.h"
#include "elevation/export/uSidecar.h"
#include "elevation/process/uReproject.h"
#include "elevation/process/uResample.h"
#include "elevation/read/uLoad.h"

#include "tests/support/gdalTools.h"
#include "tests/support/resampleTest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A grid in degrees reprojected to UTM: the heights gdalwarp gives at the
// same cell centres, all within the region.
TEST_F(ResampleTest, UtmHeightsAreGdalwarps)
{
    // Cells about square on the ground at 57 degrees north, and cells half as
    // wide, which both tools' kernels widen across to take in.
    // Across the antimeridian too: the grid's longitudes run on past 180,
    // PROJ's come back from -180.
    struct Place
    {
        double dx, west;
        int epsg;
    };
    constexpr int w = 90, h = 70;
    for (const auto [dx, west, epsg] :
         {Place{0.001 / 0.5446, 11.3, 32632}, Place{0.001, 11.3, 32632},
          Place{0.001 / 0.5446, 179.92, 32601}}) {
        SCOPED_TRACE(west);
        SCOPED_TRACE(dx);
        writeGeoTerrain(
            w, h, dx, [](int, int) { return false; }, QStringLiteral("Float32"), west);
        const bil::Grid source = load("geo.tif");
        ASSERT_TRUE(source.geo && source.geo->geographic);

        for (const auto &[gdalName, kind] : {std::pair{"near", bil::Resampling::Nearest},
                                             std::pair{"bilinear", bil::Resampling::Bilinear},
                                             std::pair{"cubic", bil::Resampling::Cubic}}) {
            SCOPED_TRACE(gdalName);
            const bil::Grid ours =
                bil::toUtm(source.view(), *source.geo, 0, {0, 0, w, h},
                           bil::utmLayout(*source.geo, {0, 0, w, h}, 0, 0), kind);
            ASSERT_TRUE(ours.geo);
            const bil::GeoReference &g = *ours.geo;
            EXPECT_EQ(g.epsg, epsg);
            EXPECT_NEAR(g.cellWidth, g.cellHeight, 1e-9); // square
            EXPECT_NEAR(g.cellHeight, 111.36, 0.05);      // a thousandth of a degree north-south
            const bil::Grid expected = warped(ours, source, gdalName);
            ASSERT_EQ(expected.width(), ours.width());
            ASSERT_EQ(expected.height(), ours.height());
            // Inside the region, away from its edge, where both kernels see whole terrain.
            double worst = 0;
            int compared = 0;
            for (int y = 3; y < ours.height() - 3; ++y)
                for (int x = 3; x < ours.width() - 3; ++x) {
                    const float a = ours.view().real[y * ours.width() + x],
                                b = expected.view().real[y * ours.width() + x];
                    if (std::isnan(a) || std::isnan(b)) continue;
                    worst = std::max(worst, double(std::abs(a - b)));
                    ++compared;
                }
            EXPECT_GT(compared, ours.width() * ours.height() / 2);
            EXPECT_LT(worst, 0.05) << "metres";
            // The rectangle lies within the region's leaning edges: every sample on the data.
            EXPECT_EQ(std::count_if(ours.view().real,
                                    ours.view().real + size_t(ours.width()) * ours.height(),
                                    [](float v) { return std::isnan(v); }),
                      0);
        }
    }
}

// A grid in degrees whose rows run northwards, as some GeoTIFFs place them,
// lies where the same grid with its rows the other way lies: in UTM it gets
// the same layout, cells and heights, not one cell of negative size.
TEST(Utm, RowsRunningNorthwardsLieAsRowsRunningSouthwards)
{
    constexpr int w = 40, h = 30;
    const bil::GeoReference southwards{11, 57, 0.002, 0.001, true, 4326};
    bil::GeoReference northwards = southwards;
    northwards.top = southwards.top - h * southwards.cellHeight;
    northwards.cellHeight = -southwards.cellHeight;
    bil::Grid down = bil::Grid::ofReal(w, h), up = bil::Grid::ofReal(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            down.real()[y * w + x] = up.real()[(h - 1 - y) * w + x] = float(x * x + 7 * y);

    const bil::CellRegion all{0, 0, w, h};
    const bil::UtmLayout expected = bil::utmLayout(southwards, all, 0, 0),
                         layout = bil::utmLayout(northwards, all, 0, 0);
    EXPECT_GT(expected.width, 1);
    EXPECT_GT(expected.cell, 0);
    EXPECT_EQ(layout.epsg, expected.epsg);
    EXPECT_EQ(layout.width, expected.width);
    EXPECT_EQ(layout.height, expected.height);
    EXPECT_NEAR(layout.cell, expected.cell, 1e-9);
    EXPECT_NEAR(layout.left, expected.left, 1e-6);
    EXPECT_NEAR(layout.top, expected.top, 1e-6);

    bil::ExportOptions options;
    options.utm = true;
    options.squareRegion = true;
    EXPECT_EQ(
        bil::planExport(w, h, northwards, QStringLiteral("n.png"), all, options).region.rows(),
        bil::planExport(w, h, southwards, QStringLiteral("s.png"), all, options).region.rows());

    const bil::Grid a =
        bil::toUtm(down.view(), southwards, 0, all, expected, bil::Resampling::Cubic);
    const bil::Grid b = bil::toUtm(up.view(), northwards, 0, all, layout, bil::Resampling::Cubic);
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int i = 0; i < a.width() * a.height(); ++i) {
        if (std::isnan(a.view().real[i])) continue;
        ASSERT_NEAR(a.view().real[i], b.view().real[i], 1e-3) << i;
    }
}

// Cells so small that more of them fit than an int counts (a hostile
// file's cells a degree wide and 1e-12 degrees high, whose UTM cells are as
// wide as they are high) are counted as the most there can be, for the
// export's memory check to weigh, not converted past an int's range.
TEST(Utm, CellsTooSmallToCountAreTheMostAnIntHolds)
{
    const bil::GeoReference tiny{11, 48, 1, 1e-12, true, 4326};
    const bil::UtmLayout layout = bil::utmLayout(tiny, {0, 0, 1, 1000}, 0, 0);
    EXPECT_EQ(layout.width, std::numeric_limits<int>::max());
    EXPECT_GE(layout.height, 1);
    EXPECT_TRUE(std::isfinite(layout.left) && std::isfinite(layout.top)) << layout.left;
}

// A square on the ground in a region narrower than the rounding of metres
// in UTM (a hostile file's cells of 1e-315 degrees) is refused by name, not
// laid out in cells of no size. (Without the square, the region is one
// column of cells of its north-south size.)
TEST(Utm, ASquareOnNoGroundIsRefused)
{
    const bil::GeoReference thin{-0.0008333, 5e-315, 5e-315, 3e-5, true, 4326};
    bil::ExportOptions options;
    options.utm = true;
    options.squareRegion = true;
    try {
        bil::planExport(1201, 1201, thin, QStringLiteral("thin.png"), {0, 0, 1201, 1201}, options);
        ADD_FAILURE() << "no error";
    } catch (const bil::Error &e) {
        EXPECT_TRUE(QString(e.what()).contains(QStringLiteral("spans no ground"))) << e.what();
    }
    options.squareRegion = false;
    const bil::ExportPlan strip =
        bil::planExport(1201, 1201, thin, QStringLiteral("thin.png"), {0, 0, 1201, 1201}, options);
    EXPECT_EQ(strip.width, 1);
    EXPECT_GT(strip.cellX, 0);
}

// Places taken on lines between exactly transformed ones move no height of a
// rough mountain grid (slopes up to tens of metres a cell) by a centimetre,
// over a region as wide as an SRTM tile, against every place transformed
// exactly.
TEST(Utm, PlacesOnLinesMoveNoHeightByACentimetre)
{
    constexpr int w = 1201, h = 1201;
    bil::Grid grid = bil::Grid::ofReal(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grid.real()[size_t(y) * w + x] =
                float(1500 + 1200 * std::sin(x * 0.05) * std::cos(y * 0.045) +
                      (x * 7919 + y * 104729) % 97 / 3.0);
    // Lakes, beside which the cubic gives way to the tent: a place a little
    // off could tip a sample from one to the other, by metres.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x % 60 < 8 && y % 60 < 8)
                grid.real()[size_t(y) * w + x] = std::numeric_limits<float>::quiet_NaN();
    const bil::GeoReference geo{11.0, 47.0, 1.0 / 1200, 1.0 / 1200, true};
    const bil::CellRegion all{0, 0, w, h};
    const bil::UtmLayout layout = bil::utmLayout(geo, all, 0, 0);
    const bil::Grid exact = bil::toUtm(grid.view(), geo, 0, all, layout, bil::Resampling::Cubic,
                                       bil::coreCount(), {}, {}, 0);
    const bil::Grid lined = bil::toUtm(grid.view(), geo, 0, all, layout, bil::Resampling::Cubic);
    double worst = 0;
    int64_t compared = 0;
    for (int64_t i = 0; i < int64_t(layout.width) * layout.height; ++i) {
        const float a = exact.view().real[i], b = lined.view().real[i];
        ASSERT_EQ(std::isnan(a), std::isnan(b)) << i;
        if (std::isnan(a)) continue;
        worst = std::max(worst, double(std::abs(a - b)));
        ++compared;
    }
    EXPECT_GT(compared, int64_t(layout.width) * layout.height / 2);
    EXPECT_LT(worst, 0.01) << "metres";
}

// Reprojected beside voids (a band along the west edge, a hole, single
// cells), a cubic height never leaves the heights of the samples around it,
// and none is infinite; away from them it is gdalwarp's.
TEST_F(ResampleTest, UtmHeightsBesideVoidsStayWithinThoseRead)
{
    constexpr int w = 90, h = 70;
    writeGeoTerrain(
        w, h, 0.001 / 0.5446,
        [](int x, int y) {
            return x < 4 || (x - 45) * (x - 45) + (y - 35) * (y - 35) < 40 ||
                   (x == 70 && y == 12) || (x == 20 && y == 60);
        },
        QStringLiteral("Int16"));
    const bil::Grid source = load("geo.tif");
    ASSERT_TRUE(source.geo);
    const bil::GeoReference &from = *source.geo;
    std::vector<QPointF> places; // each cell's centre in the source's samples, by gdaltransform
    for (const auto &[gdalName, kind] : {std::pair{"cubic", bil::Resampling::Cubic},
                                         std::pair{"bilinear", bil::Resampling::Bilinear}}) {
        SCOPED_TRACE(gdalName);
        const bil::Grid ours = bil::toUtm(source.view(), from, 0, {0, 0, w, h},
                                          bil::utmLayout(from, {0, 0, w, h}, 0, 0), kind);
        const bil::Grid expected = warped(ours, source, gdalName);
        ASSERT_EQ(expected.width(), ours.width());
        ASSERT_TRUE(expected.isReal());
        const bil::GeoReference &g = *ours.geo;
        if (places.empty()) {
            QByteArray centres;
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x)
                    centres += QByteArray::number(g.left + (x + 0.5) * g.cellWidth, 'f', 4) + ' ' +
                               QByteArray::number(g.top - (y + 0.5) * g.cellHeight, 'f', 4) + '\n';
            const QList<QByteArray> lines =
                runTool({"gdaltransform", "-s_srs", QStringLiteral("EPSG:%1").arg(g.epsg), "-t_srs",
                         "EPSG:4326"},
                        {}, centres)
                    .split('\n');
            for (const QByteArray &line : lines) {
                const QList<QByteArray> lonLat = line.split(' ');
                if (lonLat.size() < 2) continue;
                places.emplace_back((lonLat[0].toDouble() - from.left) / from.cellWidth - 0.5,
                                    (from.top - lonLat[1].toDouble()) / from.cellHeight - 0.5);
            }
            ASSERT_EQ(places.size(), size_t(ours.width()) * size_t(ours.height()));
        }
        int beside = 0, away = 0;
        double worst = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                const float a = ours.view().real[y * ours.width() + x];
                ASSERT_FALSE(std::isinf(a)) << x << ", " << y;
                if (std::isnan(a)) continue;
                const double u = places[size_t(y * ours.width() + x)].x(),
                             v = places[size_t(y * ours.width() + x)].y();
                // Cells about square on both grids: the kernels hardly widen,
                // so half a sample more holds all they read.
                const Support read = supportOf(source, u, v, 2.5, 2.5);
                if (read.holed) {
                    ++beside;
                    EXPECT_GE(a, read.lowest - 1e-3) << x << ", " << y;
                    EXPECT_LE(a, read.highest + 1e-3) << x << ", " << y;
                    continue;
                }
                // Where a kernel is cut at the region's edge the tools differ.
                const float b = expected.view().real[y * ours.width() + x];
                if (std::isnan(b) || u < 2.5 || v < 2.5 || u > w - 3.5 || v > h - 3.5) continue;
                ++away;
                worst = std::max(worst, double(std::abs(a - b)));
            }
        EXPECT_GT(beside, 0);
        EXPECT_GT(away, ours.width() * ours.height() / 2);
        EXPECT_LT(worst, 0.05) << "metres";
    }
}

} // namespace
