// Resampling to an exact number of samples, held against GDAL's -outsize
// resampling of the same grid.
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

// A resampling asked of both tools: GDAL's -r name, ours, the size, the fixture.
struct OutsizeCase
{
    const char *gdalName;
    bil::Resampling kind;
    int width, height;
    const char *terrain;
};

// Shrinking widens the kernel; enlarging does not; missing samples take no
// part, and where none is near the result is missing, as in GDAL's output.
// Cubic beside holes is held to its own rule in the test after this one.
TEST_F(ResampleTest, HeightsAreGdalsOutsizeResampling)
{
    writeTerrain("holes", 61, 47, [](int x, int y) {
        return (x - 20) * (x - 20) + (y - 30) * (y - 30) < 30 || (x == 50 && y == 5);
    });
    writeTerrain("whole", 61, 47, [](int, int) { return false; });
    const OutsizeCase cases[] = {
        {"cubic", bil::Resampling::Cubic, 23, 17, "whole"},
        {"bilinear", bil::Resampling::Bilinear, 150, 100, "holes"},
        {"bilinear", bil::Resampling::Bilinear, 23, 40, "holes"},
        {"near", bil::Resampling::Nearest, 150, 100, "holes"},
        {"near", bil::Resampling::Nearest, 23, 17, "holes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 x %3 of %4")
                         .arg(c.gdalName)
                         .arg(c.width)
                         .arg(c.height)
                         .arg(c.terrain)
                         .toStdString());
        const QString terrain = QString::fromLatin1(c.terrain) + ".tif";
        const bil::Grid source = load(terrain);
        runTool({"gdal_translate", "-q", "-r", c.gdalName, "-outsize", QString::number(c.width),
                 QString::number(c.height), terrain, "gdal.tif"},
                dir.path());
        const bil::Grid expected = load("gdal.tif");
        const bil::Grid ours =
            bil::resampled(source.view(), source.geo, 0, {0, 0, 61, 47}, c.width, c.height, c.kind);
        ASSERT_EQ(ours.width(), expected.width());
        ASSERT_EQ(ours.height(), expected.height());
        ASSERT_TRUE(ours.geo && expected.geo);
        EXPECT_NEAR(ours.geo->cellWidth, expected.geo->cellWidth, 1e-9);
        EXPECT_NEAR(ours.geo->top, expected.geo->top, 1e-6);
        double worst = 0;
        int missingApart = 0;
        for (int i = 0; i < c.width * c.height; ++i) {
            const float a = ours.view().real[i], b = expected.view().real[i];
            if (std::isnan(a) != std::isnan(b)) {
                ++missingApart;
                continue;
            }
            if (!std::isnan(a)) worst = std::max(worst, double(std::abs(a - b)));
        }
        EXPECT_EQ(missingApart, 0);
        EXPECT_LT(worst, 1e-3) << "metres";
    }
}

// Beside missing samples (a band along two edges, a hole, single cells, and
// infinities in a float grid) no height is infinite and none leaves the
// heights of the samples its kernel reads; a cell is missing exactly where
// its kernel reads no valid sample; away from them it is GDAL's.
TEST_F(ResampleTest, BesideMissingSamplesHeightsStayWithinThoseRead)
{
    constexpr int w = 61, h = 47;
    const auto voids = [](int x, int y) {
        return x < 3 || y >= h - 2 || (x - 30) * (x - 30) + (y - 20) * (y - 20) < 20 ||
               (x == 50 && y == 5) || (x == 10 && y == 40);
    };
    writeTerrain("voids", w, h, voids, QStringLiteral("Int16"));
    // GDAL resamples 16-bit samples to whole metres: its reference reads them as floats.
    runTool({"gdal_translate", "-q", "-ot", "Float32", "voids.tif", "voids-float.tif"}, dir.path());
    writeTerrain("finite", w, h, [](int x, int y) { return x == 50 && y == 5; });
    // Scattered infinities, both signs, where the terrain passes two heights.
    runTool({"gdal_calc.py", "--quiet", "-A", "finite.tif", "--outfile=infinite.tif",
             "--type=Float32", "--NoDataValue=-9999",
             "--calc=where(abs(A-830)<0.3, inf, where(abs(A-700)<0.3, -inf, A))"},
            dir.path());
    const OutsizeCase cases[] = {
        {"cubic", bil::Resampling::Cubic, 150, 100, "voids"},
        {"cubic", bil::Resampling::Cubic, 200, 200, "voids"},
        {"cubic", bil::Resampling::Cubic, 23, 17, "voids"},
        {"cubic", bil::Resampling::Cubic, 40, 37, "voids"},
        {"bilinear", bil::Resampling::Bilinear, 150, 100, "voids"},
        {"bilinear", bil::Resampling::Bilinear, 23, 17, "voids"},
        {"cubic", bil::Resampling::Cubic, 150, 100, "infinite"},
        {"cubic", bil::Resampling::Cubic, 23, 17, "infinite"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 x %3 of %4")
                         .arg(QString::fromLatin1(c.gdalName), QString::number(c.width),
                              QString::number(c.height), QString::fromLatin1(c.terrain))
                         .toStdString());
        const QString terrain = QString::fromLatin1(c.terrain) + ".tif";
        const bil::Grid source = load(terrain);
        const QString reference = terrain == "voids.tif" ? "voids-float.tif" : terrain;
        runTool({"gdal_translate", "-q", "-r", c.gdalName, "-outsize", QString::number(c.width),
                 QString::number(c.height), reference, "gdal.tif"},
                dir.path());
        const bil::Grid expected = load("gdal.tif");
        ASSERT_TRUE(expected.isReal());
        const bil::Grid ours =
            bil::resampled(source.view(), source.geo, 0, {0, 0, w, h}, c.width, c.height, c.kind);
        ASSERT_EQ(ours.width(), c.width);
        ASSERT_EQ(ours.height(), c.height);
        // The kernel's reach in source samples, widened when shrinking.
        const double reach = c.kind == bil::Resampling::Cubic ? 2 : 1;
        const double reachX = reach * std::max(1.0, double(w) / c.width);
        const double reachY = reach * std::max(1.0, double(h) / c.height);
        int beside = 0, away = 0;
        double worst = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const double u = (x + 0.5) * w / c.width - 0.5, v = (y + 0.5) * h / c.height - 0.5;
                const float a = ours.view().real[y * c.width + x];
                const Support read = supportOf(source, u, v, reachX, reachY);
                ASSERT_FALSE(std::isinf(a)) << x << ", " << y;
                ASSERT_EQ(std::isnan(a), read.empty()) << x << ", " << y;
                if (read.holed && !read.empty()) {
                    ++beside;
                    EXPECT_GE(a, read.lowest - 1e-3) << x << ", " << y;
                    EXPECT_LE(a, read.highest + 1e-3) << x << ", " << y;
                }
                // GDAL's cubic shrinking leaves out a few more samples
                // beside a hole than its rule says: a sample's margin.
                if (!supportOf(source, u, v, reachX + 1, reachY + 1).holed) {
                    ++away;
                    worst = std::max(worst,
                                     double(std::abs(a - expected.view().real[y * c.width + x])));
                }
            }
        EXPECT_GT(beside, 0);
        EXPECT_GT(away, c.width * c.height / 10);
        EXPECT_LT(worst, 1e-3) << "metres";
    }
}

} // namespace
