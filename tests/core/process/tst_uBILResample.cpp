// Resampling to an exact number of samples, held against GDAL's -outsize
// resampling of the same grid.
#include "elevation/export/uBILExport.h"
#include "elevation/export/uBILSidecar.h"
#include "elevation/process/uBILReproject.h"
#include "elevation/process/uBILResample.h"
#include "elevation/read/uBILLoad.h"

#include "tests/support/gdalTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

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
        QByteArray text = QStringLiteral("ncols %1\nnrows %2\nxllcorner 500000\nyllcorner "
                                         "6000000\ncellsize 30\nNODATA_value -9999\n")
                              .arg(w)
                              .arg(h)
                              .toLatin1();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double v = 800 + 300 * std::sin(x * 0.21) * std::cos(y * 0.17) +
                                 double((x * 7919 + y * 104729) % 97) / 7;
                text += hole(x, y) ? QByteArray("-9999") : QByteArray::number(v, 'f', 3);
                text += x + 1 < w ? ' ' : '\n';
            }
        }
        QFile f(path(name + ".asc"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        runTool({"gdal_translate", "-q", "-ot", type, name + ".asc", name + ".tif"}, dir.path());
    }

    // geo.tif, a grid of w x h cells of dx by 0.001 degrees north of 57.1,
    // written by GDAL as type from rough terrain, missing where hole says so.
    void writeGeoTerrain(int w, int h, double dx, const std::function<bool(int, int)> &hole,
                         const QString &type, double west = 11.3)
    {
        QByteArray text = QStringLiteral("ncols %1\nnrows %2\nxllcorner %3\nyllcorner 57.1\n"
                                         "dx %4\ndy 0.001\nNODATA_value -9999\n")
                              .arg(QString::number(w), QString::number(h),
                                   QString::number(west, 'g', 17), QString::number(dx, 'g', 17))
                              .toLatin1();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                text +=
                    (hole(x, y)
                         ? QByteArray("-9999")
                         : QByteArray::number(500 + 200 * std::sin(x * 0.11) * std::cos(y * 0.13) +
                                                  double((x * 7919 + y * 104729) % 97) / 7,
                                              'f', 3)) +
                    (x + 1 < w ? " " : "\n");
        QFile f(path("geo.asc"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        runTool({"gdal_translate", "-q", "-a_srs", "EPSG:4326", "-ot", type, "geo.asc", "geo.tif"},
                dir.path());
    }

    // gdalwarp's heights of geo.tif, the grid source, at the cells of ours, a
    // grid in UTM. -et 0: every place transformed exactly, as ours are; the
    // kernel widened as ours is, by the ratio of the cells at the source's
    // centre (GDAL would take it from each chunk's windows).
    bil::Grid warped(const bil::Grid &ours, const bil::Grid &source, const char *gdalName)
    {
        const BILGeoReference &g = *ours.geo, &s = *source.geo;
        const auto num = [](double v) { return QString::number(v, 'f', 6); };
        const auto [north, east] =
            bil::metresPerDegree(s.top - s.cellHeight * source.height() / 2);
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

    bil::Grid load(const QString &name)
    {
        std::optional<bil::Grid> grid = bil::loadGrid(path(name), {});
        EXPECT_TRUE(grid) << name.toStdString();
        return grid ? std::move(*grid) : bil::Grid();
    }

    QTemporaryDir dir;
};

// A resampling asked of both tools: GDAL's -r name, ours, the size, the fixture.
struct OutsizeCase
{
    const char *gdalName;
    BILResampling kind;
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
        {"cubic", BILResampling::Cubic, 23, 17, "whole"},
        {"bilinear", BILResampling::Bilinear, 150, 100, "holes"},
        {"bilinear", BILResampling::Bilinear, 23, 40, "holes"},
        {"near", BILResampling::Nearest, 150, 100, "holes"},
        {"near", BILResampling::Nearest, 23, 17, "holes"},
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

// Sample i of grid, NaN where missing or not finite.
double sampleAt(const bil::Grid &grid, int64_t i)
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
Support supportOf(const bil::Grid &grid, double u, double v, double reachX, double reachY)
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
        {"cubic", BILResampling::Cubic, 150, 100, "voids"},
        {"cubic", BILResampling::Cubic, 200, 200, "voids"},
        {"cubic", BILResampling::Cubic, 23, 17, "voids"},
        {"cubic", BILResampling::Cubic, 40, 37, "voids"},
        {"bilinear", BILResampling::Bilinear, 150, 100, "voids"},
        {"bilinear", BILResampling::Bilinear, 23, 17, "voids"},
        {"cubic", BILResampling::Cubic, 150, 100, "infinite"},
        {"cubic", BILResampling::Cubic, 23, 17, "infinite"},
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
        const double reach = c.kind == BILResampling::Cubic ? 2 : 1;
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

// A cell in degrees is measured on the ground where it lies: at 57 degrees
// north a 3-second cell is about 92.6 m from north to south but 50.4 m
// across on a sphere, 92.80 m and 50.64 m on the WGS 84 ellipsoid.
TEST(Sidecar, ACellInDegreesIsMeasuredInMetresWhereItLies)
{
    bil::HeightmapFacts facts;
    facts.width = facts.height = 1201;
    const double cell = 3.0 / 3600;
    facts.geo = BILGeoReference{11 - cell / 2, 57 + cell * 600.5, cell, cell, true};
    const bil::Spacing s = bil::spacingOf(facts);
    EXPECT_EQ(s.units, "m");
    EXPECT_NEAR(s.y, 92.80, 0.01);
    EXPECT_NEAR(s.x, 50.64, 0.01);
}

// A sidecar names the coordinate system where it is known, and where the
// heightmap's outer edges lie.
TEST(Sidecar, ItNamesTheCoordinateSystemAndTheBounds)
{
    bil::HeightmapFacts facts;
    facts.width = 4;
    facts.height = 2;
    facts.geo = BILGeoReference{600000, 6400000, 30, 30, false, 32632};
    facts.range = {100, 200};
    const QJsonObject json = QJsonDocument::fromJson(bil::sidecarJson(facts)).object();
    EXPECT_EQ(json[u"epsg"].toInt(), 32632);
    EXPECT_EQ(json[u"bounds"].toArray(), (QJsonArray{600000, 6399940, 600120, 6400000}));
    EXPECT_EQ(json[u"spacing_units"].toString(), "map units");
}

// Beside the scales, a sidecar gives every choice the imports ask for and
// the files a script opens: the heightmap and the texture beside it.
TEST(Sidecar, ItGivesEveryImportChoiceAndTheFiles)
{
    bil::HeightmapFacts facts;
    facts.width = 65;
    facts.height = 49;
    facts.range = {-20, 300};
    facts.heightmapFile = QStringLiteral("t%2.-ht.png");
    facts.textureFile = QStringLiteral("t%2.-tx.png");
    const QJsonObject json = QJsonDocument::fromJson(bil::sidecarJson(facts)).object();
    EXPECT_EQ(json[u"heightmap"].toString(), "t%2.-ht.png");
    EXPECT_EQ(json[u"texture"].toString(), "t%2.-tx.png");
    const QJsonArray size{65, 49};
    const struct
    {
        const char *engine, *key;
        QJsonValue value;
    } expected[] = {
        {"unreal", "resolution", size},
        {"unity", "heightmap_resolution", 65},
        {"unity", "depth", "Bit 16"},
        {"unity", "byte_order", "Windows"},
        {"unity", "flip_vertically", true},
        {"unity", "terrain_size", QJsonArray{64, 320, 48}},
        {"terrain3d", "height_file_name", "t%2.-ht.png"},
        {"terrain3d", "color_file_name", "t%2.-tx.png"},
        {"terrain3d", "r16_size", size},
        {"terrain3d", "r16_range", QJsonArray{0, 1}},
        {"blender", "vertices", size},
        {"blender", "subdivisions", QJsonArray{64, 48}},
        {"blender", "mid_level", 20.0 / 320},
        {"blender", "midlevel", 20.0 / 320},
        {"blender", "strength", 320},
        {"blender", "direction", "Z"},
        {"blender", "texture_coords", "UV"},
        {"blender", "interpolation", "Closest"},
        {"blender", "use_interpolation", false},
        {"blender", "extension", "EXTEND"},
        {"blender", "use_clamp", false},
        {"blender", "color_space", "Non-Color"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(json[QLatin1StringView(e.engine)][QLatin1StringView(e.key)], e.value)
            << e.engine << '.' << e.key;
}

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

        for (const auto &[gdalName, kind] : {std::pair{"near", BILResampling::Nearest},
                                             std::pair{"bilinear", BILResampling::Bilinear},
                                             std::pair{"cubic", BILResampling::Cubic}}) {
            SCOPED_TRACE(gdalName);
            const bil::Grid ours =
                bil::toUtm(source.view(), *source.geo, 0, {0, 0, w, h},
                           bil::utmLayout(*source.geo, {0, 0, w, h}, 0, 0), kind);
            ASSERT_TRUE(ours.geo);
            const BILGeoReference &g = *ours.geo;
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
    const BILGeoReference southwards{11, 57, 0.002, 0.001, true, 4326};
    BILGeoReference northwards = southwards;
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

    BILExportOptions options;
    options.utm = true;
    options.squareRegion = true;
    EXPECT_EQ(
        bil::planExport(w, h, northwards, QStringLiteral("n.png"), all, options).region.rows(),
        bil::planExport(w, h, southwards, QStringLiteral("s.png"), all, options).region.rows());

    const bil::Grid a = bil::toUtm(down.view(), southwards, 0, all, expected, BILResampling::Cubic);
    const bil::Grid b = bil::toUtm(up.view(), northwards, 0, all, layout, BILResampling::Cubic);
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
    const BILGeoReference tiny{11, 48, 1, 1e-12, true, 4326};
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
    const BILGeoReference thin{-0.0008333, 5e-315, 5e-315, 3e-5, true, 4326};
    BILExportOptions options;
    options.utm = true;
    options.squareRegion = true;
    try {
        bil::planExport(1201, 1201, thin, QStringLiteral("thin.png"), {0, 0, 1201, 1201}, options);
        ADD_FAILURE() << "no error";
    } catch (const BILError &e) {
        EXPECT_TRUE(QString(e.what()).contains(QStringLiteral("spans no ground"))) << e.what();
    }
    options.squareRegion = false;
    const bil::ExportPlan strip =
        bil::planExport(1201, 1201, thin, QStringLiteral("thin.png"), {0, 0, 1201, 1201}, options);
    EXPECT_EQ(strip.width, 1);
    EXPECT_GT(strip.cellX, 0);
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
    const BILGeoReference &from = *source.geo;
    std::vector<QPointF> places; // each cell's centre in the source's samples, by gdaltransform
    for (const auto &[gdalName, kind] : {std::pair{"cubic", BILResampling::Cubic},
                                         std::pair{"bilinear", BILResampling::Bilinear}}) {
        SCOPED_TRACE(gdalName);
        const bil::Grid ours = bil::toUtm(source.view(), from, 0, {0, 0, w, h},
                                          bil::utmLayout(from, {0, 0, w, h}, 0, 0), kind);
        const bil::Grid expected = warped(ours, source, gdalName);
        ASSERT_EQ(expected.width(), ours.width());
        ASSERT_TRUE(expected.isReal());
        const BILGeoReference &g = *ours.geo;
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
