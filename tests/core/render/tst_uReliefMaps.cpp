// The shaded relief and slope maps, held against gdaldem on real terrain (a
// USGS DEM among matplotlib's samples) and against a plane worked out by hand.
#include "elevation/export/uExport.h"
#include "elevation/read/uLoad.h"
#include "elevation/render/uReliefMaps.h"
#include "elevation/render/uRender.h"

#include "tests/support/gdalTools.h"
#include "tests/support/gridFiles.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The DEM as floats on a 10 m UTM grid, with a few cells without a height.
constexpr char fixture[] = R"(
import sys
import numpy as np
from osgeo import gdal, osr
dem = np.load("/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz")
z = dem["elevation"].astype(np.float32)
z[100, 100:104] = np.nan
h, w = z.shape
out = gdal.GetDriverByName("GTiff").Create(sys.argv[1], w, h, 1, gdal.GDT_Float32)
out.SetGeoTransform((500000, 10, 0, 4000000, 0, -10))
srs = osr.SpatialReference()
srs.ImportFromEPSG(32616)
out.SetProjection(srs.ExportToWkt())
band = out.GetRasterBand(1)
band.SetNoDataValue(float("nan"))
band.WriteArray(z)
)";

// The 99th percentile of the differences.
double percentile99(std::vector<double> differences)
{
    // The index is size * 99 / 100, so 1000 differences put position 990 in place. nth_element
    // only partly orders the copy it sorts, which is enough to read that one entry.
    auto at = differences.begin() + ptrdiff_t(differences.size() * 99 / 100);
    std::nth_element(differences.begin(), at, differences.end());
    return *at;
}

} // namespace

TEST(ReliefMaps, ShadeAndSlopeAsGdaldemComputesThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The script takes the output path as its first argument.
    runTool({"/usr/bin/python3", "-c", fixture, dir.filePath("dem.tif")});
    const bil::Grid dem = loadedGrid(dir.filePath("dem.tif"));
    // The region covers the whole grid.
    const bil::CellRegion all{0, 0, dem.width(), dem.height()};
    const struct
    {
        bil::Shading shading;
        const char *option;
    } cases[] = {{bil::Shading::Single, nullptr},
                 {bil::Shading::Multidirectional, "-multidirectional"},
                 {bil::Shading::Combined, "-combined"}};
    for (const auto &c : cases) {
        // The blend of lights takes no azimuth.
        QStringList gdaldem = {"gdaldem", "hillshade", "-q", "-compute_edges", "-alt", "35"};
        if (c.shading != bil::Shading::Multidirectional)
            gdaldem << "-az"
                    << "290";
        if (c.option) gdaldem << c.option;
        runTool(gdaldem << "dem.tif"
                        << "gdal-hs.tif",
                dir.path());
        runTool({"gdaldem", "slope", "-q", "-compute_edges", "dem.tif", "gdal-sl.tif"}, dir.path());
        bil::ExportOptions options;
        // 290 and 35 are the same azimuth and altitude passed to gdaldem above.
        options.maps = {true, true, c.shading, 290, 35, bil::Normals::OpenGL};
        bil::exportRegion(dem.view(), dem.geo, dir.filePath("o.png"), 0, all, options, {});

        const bil::Grid shade = loadedGrid(dir.filePath("gdal-hs.tif")),
                        slope = loadedGrid(dir.filePath("gdal-sl.tif"));
        // exportRegion writes each map beside o.png, with "-hs", "-sl" and "-nm" added to the
        // name.
        const QImage ourShade(dir.filePath("o.-hs.png")), ourSlope(dir.filePath("o.-sl.png")),
            ourNormals(dir.filePath("o.-nm.png"));
        ASSERT_EQ(ourShade.size(), QSize(dem.width(), dem.height()));
        std::vector<double> shades, slopes, normalSlopes;
        for (int y = 0; y < dem.height(); ++y)
            for (int x = 0; x < dem.width(); ++x) {
                const size_t i = size_t(y) * size_t(dem.width()) + size_t(x);
                // NaN is how the fixture marks a cell without a height.
                if (std::isnan(dem.view().real[i])) continue; // gdaldem leaves them out
                const auto grey = [](const bil::Grid &g, size_t k) {
                    // Uses the float samples when the grid has them, and the whole-number ones
                    // otherwise.
                    return g.view().real ? double(g.view().real[k]) : double(g.view().whole[k]);
                };
                shades.push_back(std::abs(qGray(ourShade.pixel(x, y)) - grey(shade, i)));
                // Slope grey 0 to 255 stands for 0 to 90 degrees, so grey 128 reads as about 45.18
                // degrees.
                slopes.push_back(
                    std::abs(qGray(ourSlope.pixel(x, y)) / 255.0 * 90 - grey(slope, i)));
                // The normal's tilt from its three parts: at 8 bits, its up part
                // alone stands for a gentle slope too coarsely.
                const QRgb n = ourNormals.pixel(x, y);
                // Maps levels 0 to 255 onto -1 to 1, with 127.5 at 0.
                const auto part = [](int level) { return (level - 127.5) / 127.5; };
                // The tilt from vertical is atan2 of the horizontal length over the up part. A
                // normal pointing straight up, (128, 128, 255), gives almost 0.
                const double tilt =
                    std::atan2(std::hypot(part(qRed(n)), part(qGreen(n))), part(qBlue(n))) * 180 /
                    M_PI;
                normalSlopes.push_back(std::abs(tilt - grey(slope, i)));
            }
        // The 99th percentile leaves room for the few cells where the two differ most.
        EXPECT_LE(percentile99(shades), 1) << c.option;
        EXPECT_LE(percentile99(slopes), 0.5) << c.option;
        EXPECT_LE(percentile99(normalSlopes), 0.5) << c.option;
    }
}

TEST(ReliefMaps, APlaneHasItsSlopeLightAndNormalsAndAHoleIsFlat)
{
    // Rising 1 m for every metre eastwards, 4 m cells; one cell without a height.
    constexpr int side = 8;
    // 4 m more per 4 m cell: a 45 degree slope rising eastwards.
    std::vector<float> plane(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            plane[size_t(y * side + x)] = float(4 * x);
    // The missing cell is at column 3, row 3.
    plane[3 * side + 3] = std::numeric_limits<float>::quiet_NaN();
    const bil::HeightsView view{side, side, nullptr, 0, plane.data()};
    bil::GeoReference geo;
    geo.cellWidth = geo.cellHeight = 4;
    const bil::CellRegion all{0, 0, side, side};
    const auto map = [&](bil::ReliefMap kind, bil::Shading shading) {
        std::vector<uint8_t> out(side * side);
        bil::MapChoices choices;
        choices.shading = shading;
        bil::reliefRows(kind, choices, view, 0, all, geo, 0, side, out.data());
        return out;
    };
    const auto normals = [&](const bil::HeightsView &heights, bil::Normals convention) {
        std::vector<TAlphaColor> out(side * side);
        bil::MapChoices choices;
        choices.normals = convention;
        bil::reliefRows(bil::ReliefMap::Normals, choices, heights, 0, all, geo, 0, side,
                        out.data());
        return out;
    };
    // Rising 2 m for every metre northwards too: the normal (-1, -2, 1) / sqrt 6.
    std::vector<float> twice = plane;
    // Rows run southwards, so taking 8 m per row makes the ground rise 2 m per metre towards the
    // north.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            twice[size_t(y * side + x)] -= float(8 * y);
    const bil::HeightsView tilted{side, side, nullptr, 0, twice.data()};
    // The two conventions differ only in green: 23 under OpenGL against 232 under DirectX, which
    // is 255 - 23.
    const std::vector<TAlphaColor> east = normals(view, bil::Normals::OpenGL),
                                   north = normals(tilted, bil::Normals::OpenGL),
                                   south = normals(tilted, bil::Normals::DirectX);
    // 45 degrees: grey 127.5. The light from the north-west at 45 degrees
    // meets the slope facing west at cos = 1/2 + sqrt(1/8): 1 + 254 of that.
    const std::vector<uint8_t> slope = map(bil::ReliefMap::Slope, bil::Shading::Single),
                               lit = map(bil::ReliefMap::Hillshade, bil::Shading::Single),
                               combined = map(bil::ReliefMap::Hillshade, bil::Shading::Combined);
    for (int i = 0; i < side * side; ++i) {
        // The hole's neighbours take it for their own height.
        const bool hole = i == 3 * side + 3,
                   nearHole = std::abs(i / side - 3) <= 1 && std::abs(i % side - 3) <= 1 && !hole;
        if (nearHole) continue;
        // Grey 127.5 for 45 degrees rounds to 128. A hole is flat, so its slope is 0.
        EXPECT_EQ(slope[size_t(i)], hole ? 0 : 128) << i;
        // Flat, the light meets the ground at its altitude: 1 + 254 sin 45.
        EXPECT_EQ(lit[size_t(i)], hole ? 181 : 218) << i;
        // Combined shading must be the same in every cell of the plane, and 255 on the hole.
        EXPECT_EQ(combined[size_t(i)], hole ? 255 : combined[0]) << i;
        // The east normal (-1, 0, 1) / sqrt 2 maps to red (1 - 0.707) x 127.5 = 37.3, giving 37,
        // and blue 1.707 x 127.5 = 217.6, giving 218. The tilted normal's parts, -0.408, -0.816
        // and 0.408, likewise give 75, 23 and 180.
        EXPECT_EQ(east[size_t(i)], hole ? MakeColor(128, 128, 255) : MakeColor(37, 128, 218)) << i;
        EXPECT_EQ(north[size_t(i)], hole ? MakeColor(128, 128, 255) : MakeColor(75, 23, 180)) << i;
        EXPECT_EQ(south[size_t(i)], hole ? MakeColor(128, 128, 255) : MakeColor(75, 232, 180)) << i;
    }
}

TEST(ReliefMaps, TilesMeetTheUntiledMapCellForCell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    runTool({"/usr/bin/python3", "-c", fixture, dir.filePath("dem.tif")});
    const bil::Grid dem = loadedGrid(dir.filePath("dem.tif"));
    // 402 and 342 steps divide into two tiles each way.
    const bil::CellRegion region{0, 1, 403, 344};
    bil::ExportOptions options;
    options.maps.hillshade = options.maps.slope = true;
    options.maps.normals = bil::Normals::DirectX;
    bil::exportRegion(dem.view(), dem.geo, dir.filePath("whole.png"), 2, region, options, {});
    // Two tiles each way. Each is written with _x column and _y row added to its name.
    options.tilesAcross = options.tilesDown = 2;
    bil::exportRegion(dem.view(), dem.geo, dir.filePath("tiled.png"), 2, region, options, {});
    for (const char *map : {"hs", "sl", "nm"}) {
        const QImage whole(dir.filePath(QStringLiteral("whole.-%1.png").arg(map)));
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column) {
                const QImage tile(
                    dir.filePath(QStringLiteral("tiled.-%1_x%2_y%3.png")
                                     .arg(map, QString::number(column), QString::number(row))));
                ASSERT_EQ(tile.size(), QSize(202, 172)) << map;
                // Each tile starts 201 columns or 171 rows after the one before, which is the
                // shared line, and must match that part of the untiled map pixel for pixel.
                EXPECT_EQ(tile, whole.copy(column * 201, row * 171, 202, 172))
                    << map << " tile " << column << ',' << row;
            }
    }
}
