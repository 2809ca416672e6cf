#pragma once

// Grids of rough terrain that GDAL writes and warps, for the tests of
// resampling and reprojecting, held against GDAL's results.

#include "elevation/process/uReproject.h"
#include "elevation/process/uResample.h"
#include "elevation/read/uLoad.h"

#include "tests/support/gdalTools.h"
#include "tests/support/gridFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

class ResampleTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }

    // name.tif, a GeoTIFF of type (float unless told) that GDAL writes from
    // an ASCII grid of rough terrain with decimals, missing where hole says so.
    void writeTerrain(const QString &name, int w, int h, const std::function<bool(int, int)> &hole,
                      const QString &type = QStringLiteral("Float32"))
    {
        writeFile(path(name + ".asc"),
                  esriAsciiGrid(w, h,
                                "xllcorner 500000\nyllcorner 6000000\ncellsize 30\n"
                                "NODATA_value -9999\n",
                                [&](int x, int y) {
                                    const double v = 800 +
                                                     300 * std::sin(x * 0.21) * std::cos(y * 0.17) +
                                                     double((x * 7919 + y * 104729) % 97) / 7;
                                    return hole(x, y) ? QByteArray("-9999")
                                                      : QByteArray::number(v, 'f', 3);
                                }));
        runTool({"gdal_translate", "-q", "-ot", type, name + ".asc", name + ".tif"}, dir.path());
    }

    // geo.tif, a grid of w x h cells of dx by 0.001 degrees north of 57.1,
    // written by GDAL as type from rough terrain, missing where hole says so.
    void writeGeoTerrain(int w, int h, double dx, const std::function<bool(int, int)> &hole,
                         const QString &type, double west = 11.3)
    {
        writeFile(
            path("geo.asc"),
            esriAsciiGrid(w, h,
                          QStringLiteral("xllcorner %1\nyllcorner 57.1\n"
                                         "dx %2\ndy 0.001\nNODATA_value -9999\n")
                              .arg(QString::number(west, 'g', 17), QString::number(dx, 'g', 17))
                              .toLatin1(),
                          [&](int x, int y) {
                              return hole(x, y)
                                         ? QByteArray("-9999")
                                         : QByteArray::number(
                                               500 + 200 * std::sin(x * 0.11) * std::cos(y * 0.13) +
                                                   double((x * 7919 + y * 104729) % 97) / 7,
                                               'f', 3);
                          }));
        runTool({"gdal_translate", "-q", "-a_srs", "EPSG:4326", "-ot", type, "geo.asc", "geo.tif"},
                dir.path());
    }

    // gdalwarp's heights of geo.tif, the grid source, at the cells of ours, a
    // grid in UTM. -et 0: every place transformed exactly, as ours are; the
    // kernel widened as ours is, by the ratio of the cells at the source's
    // centre (GDAL would take it from each chunk's windows).
    bil::Grid warped(const bil::Grid &ours, const bil::Grid &source, const char *gdalName)
    {
        const bil::GeoReference &g = *ours.geo, &s = *source.geo;
        const auto num = [](double v) { return QString::number(v, 'f', 6); };
        const auto [north, east] = bil::metresPerDegree(s.top - s.cellHeight * source.height() / 2);
        runTool({"gdalwarp",
                 "-q",
                 "-overwrite",
                 "-et",
                 "0",
                 "-ot",
                 "Float32",
                 "-t_srs",
                 QStringLiteral("EPSG:%1").arg(g.epsg),
                 "-r",
                 gdalName,
                 "-wo",
                 "XSCALE=" + num(std::min(1.0, s.cellWidth * east / g.cellWidth)),
                 "-wo",
                 "YSCALE=" + num(std::min(1.0, s.cellHeight * north / g.cellHeight)),
                 "-te",
                 num(g.left),
                 num(g.top - g.cellHeight * ours.height()),
                 num(g.left + g.cellWidth * ours.width()),
                 num(g.top),
                 "-ts",
                 QString::number(ours.width()),
                 QString::number(ours.height()),
                 "geo.tif",
                 "warped.tif"},
                dir.path());
        return load("warped.tif");
    }

    bil::Grid load(const QString &name) { return loadedGrid(path(name)); }

    QTemporaryDir dir;
};

// Sample i of grid, NaN where missing or not finite.
inline double sampleAt(const bil::Grid &grid, int64_t i)
{
    const bil::HeightsView &v = grid.view();
    if (v.real) return std::isfinite(v.real[i]) ? v.real[i] : std::nan("");
    return v.whole[i] == v.noData ? std::nan("") : v.whole[i];
}

// The valid samples of a box of a grid, and whether one is missing.
struct Support
{
    double lowest = INFINITY, highest = -INFINITY;
    bool holed = false;
    bool empty() const { return lowest > highest; }
};

// The samples of grid within reach of (u, v), sample centres on whole numbers.
inline Support supportOf(const bil::Grid &grid, double u, double v, double reachX, double reachY)
{
    Support s;
    for (int y = std::max(0, int(std::floor(v - reachY)) + 1);
         y < std::min(grid.height(), int(std::ceil(v + reachY))); ++y)
        for (int x = std::max(0, int(std::floor(u - reachX)) + 1);
             x < std::min(grid.width(), int(std::ceil(u + reachX))); ++x) {
            const double h = sampleAt(grid, int64_t(y) * grid.width() + x);
            s.holed |= std::isnan(h);
            if (std::isnan(h)) continue;
            s.lowest = std::min(s.lowest, h);
            s.highest = std::max(s.highest, h);
        }
    return s;
}
