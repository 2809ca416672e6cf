// Tiles joined into one grid by their georeference, held against the grid
// GDAL cut them from.
#include "elevation/export/uExport.h"
#include "elevation/read/uLoad.h"

#include "elevation/read/uMosaic.h"
#include "tests/support/gdalTools.h"
#include "tests/support/gridFiles.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The source grid in cells. The quarters split it at column 20 and row 15 and keep that column and
// row in both neighbours: columns 0..20 and 20..40 are 21 wide each, rows 0..15 and 15..30 are 16
// high, and joined they give 41 by 31 again.
constexpr int kWidth = 41, kHeight = 31;

class MosaicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Rough terrain in degrees with a few missing samples, as GDAL writes it.
        writeFile(path("source.asc"),
                  esriAsciiGrid(kWidth, kHeight,
                                "xllcorner 11\nyllcorner 57\ncellsize 0.01\nNODATA_value -9999\n",
                                [](int x, int y) {
                                    // About one cell in 29 is missing: at x 0, y 11 the sum 0 + 33
                                    // leaves 4 over 29. The rest are 900 plus a swell of up to 400
                                    // either way plus a jitter of 0 to 36, so all are positive and
                                    // within 16 bits.
                                    return (x * 7 + y * 3) % 29 == 4
                                               ? QByteArray("-9999")
                                               : QByteArray::number(int(
                                                     900 +
                                                     400 * std::sin(x * 0.3) * std::cos(y * 0.2) +
                                                     (x * 7919 + y * 104729) % 37));
                                }));
        // Stored as 16-bit integers with a geographic coordinate system, so every tile cut from
        // source.tif carries both.
        gdal({"-ot", "Int16", "-a_srs", "EPSG:4326", "source.asc", "source.tif"});
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    void gdal(const QStringList &arguments)
    {
        runTool(QStringList{"gdal_translate", "-q"} + arguments, dir.path());
    }
    // A tile of the source, columns x0.. and rows y0.. of it.
    QString cut(const QString &name, int x0, int y0, int w, int h, const QStringList &more = {})
    {
        // GDAL's window is x offset, y offset, width and height in cells; the extra options come
        // before the source and tile names, and the tile keeps the georeference of its window.
        gdal(QStringList{"-srcwin", QString::number(x0), QString::number(y0), QString::number(w),
                         QString::number(h)} +
             more + QStringList{"source.tif", name});
        return path(name);
    }
    // The four tiles of a 2 x 2 split that share a column and a row.
    QStringList quarters()
    {
        return {cut("nw.tif", 0, 0, 21, 16), cut("ne.tif", 20, 0, 21, 16),
                cut("sw.tif", 0, 15, 21, 16), cut("se.tif", 20, 15, 21, 16)};
    }

    QTemporaryDir dir;
};

std::vector<int16_t> samples(const bil::Grid &grid)
{
    const bil::HeightsView &v = grid.view();
    // Every sample in row order, width times height of them from the first; the product is taken
    // in 64 bits so that a large grid does not overflow int.
    return {v.whole, v.whole + int64_t(v.width) * v.height};
}

TEST_F(MosaicTest, TilesCutFromOneGridJoinIntoThatGridAndExportAsIt)
{
    const std::optional<bil::Grid> whole = bil::loadGrid(path("source.tif"), {});
    QStringList tiles = quarters();
    std::reverse(tiles.begin(), tiles.end()); // the order named makes no difference here
    // Four 21 by 16 tiles overlapping by one column or row must give back the 41 by 31 source,
    // with the same samples, missing ones included, and the same georeference.
    const std::optional<bil::Grid> mosaic = bil::loadMosaic(tiles, {});
    ASSERT_TRUE(whole && mosaic);
    ASSERT_EQ(mosaic->width(), kWidth);
    ASSERT_EQ(mosaic->height(), kHeight);
    EXPECT_EQ(samples(*mosaic), samples(*whole));
    EXPECT_EQ(mosaic->geo, whole->geo);

    // Smoothing reads across the seams: the images have the same pixels.
    for (const int radius : {0, 4})
        for (const int bits : {8, 16}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << ", " << bits << " bits");
            bil::ExportOptions options;
            options.heightmapBits = bits;
            const bil::CellRegion all{0, 0, kWidth, kHeight};
            bil::exportRegion(whole->view(), whole->geo, path("whole.png"), radius, all, options,
                              {});
            bil::exportRegion(mosaic->view(), mosaic->geo, path("mosaic.png"), radius, all, options,
                              {});
            // An export of name.png is looked for as name.-tx.png and name.-ht.png, and each pass
            // overwrites the pair of the pass before.
            EXPECT_TRUE(QImage(path("mosaic.-tx.png")) == QImage(path("whole.-tx.png")));
            EXPECT_TRUE(QImage(path("mosaic.-ht.png")) == QImage(path("whole.-ht.png")));
        }
}

TEST_F(MosaicTest, WhereTilesDisagreeTheFirstNamedWinsAndGapsAreMissing)
{
    // The east tile's heights doubled, and a gap of two rows below both.
    const QString west = cut("w.tif", 0, 0, 21, 10);
    // Column 20 lies in both top tiles, and the east copy runs through GDAL's scaling of 0..1000
    // onto 0..2000, so the two disagree there. South covers rows 12..16, leaving rows 10 and 11 of
    // the 17 covered by no tile.
    const QString east = cut("e.tif", 20, 0, 21, 10, {"-scale", "0", "1000", "0", "2000"});
    const QString south = cut("s.tif", 0, 12, 41, 5);
    for (const bool westFirst : {true, false}) {
        const std::optional<bil::Grid> mosaic = bil::loadMosaic(
            westFirst ? QStringList{west, east, south} : QStringList{east, west, south}, {});
        ASSERT_TRUE(mosaic);
        ASSERT_EQ(mosaic->width(), kWidth);
        ASSERT_EQ(mosaic->height(), 17);
        const std::optional<bil::Grid> w = bil::loadGrid(west, {}), e = bil::loadGrid(east, {});
        const bil::HeightsView &m = mosaic->view();
        // Column 20 of the mosaic is column 20 of the west tile and column 0 of the east one, with
        // 21 samples to a row in each; whichever is named first gives the value.
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(m.whole[y * kWidth + 20],
                      (westFirst ? w->view().whole[y * 21 + 20] : e->view().whole[y * 21]))
                << y;
        // Row 11 lies between the last row of the top tiles, 9, and the first of the south tile,
        // 12.
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(m.whole[11 * kWidth + x], m.noData) << x;
    }
}

TEST_F(MosaicTest, TilesThatDoNotFitTogetherAreRefusedByName)
{
    const QString nw = cut("nw.tif", 0, 0, 21, 16);
    // Each odd tile is cut from the north-east window beside nw. Nowhere has no georeference at
    // all, as the baseline profile and no side-car file leave it. Coarse has cells twice as wide.
    // Shifted keeps 0.01-degree cells, 0.21 across 21 columns, but starts at 11.205 where the
    // window's own left edge is 11.2, half a cell off. Projected lies in metres, 2100 across 21
    // columns, in another system.
    const struct
    {
        const char *name;
        QStringList options;
        const char *why;
    } cases[] = {
        {"nowhere.tif",
         {"-co", "PROFILE=BASELINE", "--config", "GDAL_PAM_ENABLED", "NO"},
         "it does not say where it lies."},
        {"coarse.tif", {"-outsize", "50%", "50%"}, "their cells differ in size"},
        {"shifted.tif", {"-a_ullr", "11.205", "57.31", "11.415", "57.15"}, "one lattice"},
        {"projected.tif",
         {"-a_srs", "EPSG:32633", "-a_ullr", "500000", "6300000", "502100", "6298400"},
         "different coordinate systems"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString other = cut(c.name, 20, 0, 21, 16, c.options);
        try {
            bil::loadMosaic({nw, other}, {});
            ADD_FAILURE() << "joined";
        } catch (const bil::Error &e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(c.why)) << e.what();
            EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(other))) << e.what();
        }
    }
}

// Two small tiles far apart would make a grid beyond memory: refused
// before anything is read, naming the tiles. They lie in metres: 9000
// degrees would be off the earth.
TEST_F(MosaicTest, AMosaicBeyondMemoryIsRefusedByName)
{
    const QString near = cut("near.tif", 0, 0, 10, 10, {"-a_srs", "EPSG:3857"});
    // Both tiles have 0.01-metre cells, 0.1 across 10. Far starts near 9000 in both axes while
    // near starts about 11 across and 57 up, so the lattice between them runs to almost 900
    // thousand cells each way.
    const QString far = cut("far.tif", 0, 0, 10, 10,
                            {"-a_srs", "EPSG:3857", "-a_ullr", "9000", "9000", "9000.1", "8999.9"});
    try {
        bil::loadMosaic({near, far}, {});
        ADD_FAILURE() << "not refused";
    } catch (const bil::Error &e) {
        EXPECT_EQ(e.kind(), bil::ErrorKind::Refused);
        const QString refusal = QString::fromUtf8(e.what());
        // The refusal names the first tile and counts the rest.
        EXPECT_TRUE(refusal.startsWith(
            QStringLiteral("The mosaic of \"%1\" and 1 more: This grid of").arg(near)))
            << e.what();
        EXPECT_TRUE(refusal.contains("that can be had now.")) << e.what();
    }
}

TEST_F(MosaicTest, HeaderlessSrtmTilesArePlacedByTheirNamesAndAskedForOnce)
{
    // Neighbours across the antimeridian too, whichever is named first.
    struct Pair
    {
        const char *west, *east;
        int westLon, eastLon;
        bool eastFirst;
    };
    // Each pass writes a west and an east tile, 1201 samples square, from the source; the
    // antimeridian pair is named both ways round.
    for (const auto &[westName, eastName, westLon, eastLon, eastFirst] :
         {Pair{"N57E011.hgt", "N57E012.hgt", 11, 12, false},
          Pair{"N57E179.hgt", "N57W180.hgt", 179, -180, false},
          Pair{"N57E179.hgt", "N57W180.hgt", 179, -180, true}}) {
        SCOPED_TRACE(eastName);
        for (const auto &[name, lon] : {std::pair{westName, westLon}, std::pair{eastName, eastLon}})
            runTool(srtmTile("source.tif", name, lon, 57, 1201), dir.path());
        int asked = 0;
        bil::LoadCallbacks callbacks;
        // Counts the layout questions and always accepts; two tiles of the same layout must ask
        // only once.
        callbacks.askLayout = [&](const QString &, bil::GridLayout &) { return ++asked > 0; };
        const QStringList names = eastFirst ? QStringList{path(eastName), path(westName)}
                                            : QStringList{path(westName), path(eastName)};
        const std::optional<bil::Grid> mosaic = bil::loadMosaic(names, callbacks);
        ASSERT_TRUE(mosaic);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(mosaic->width(), 2401); // the shared column once
        EXPECT_EQ(mosaic->height(), 1201);
        ASSERT_TRUE(mosaic->geo);
        // With the east tile named first the mosaic lies on its side of the antimeridian, so the
        // west tile starts at -181; otherwise it starts at the west tile's own longitude. The left
        // edge is half a cell of 1/1200 degree west of that.
        const double west = eastFirst ? eastLon - 1 : westLon;
        EXPECT_NEAR(mosaic->geo->left, west - 0.5 / 1200, 1e-12);
        const std::optional<bil::Grid> east = bil::loadGrid(path(eastName), callbacks);
        // The last sample of the mosaic's first row, index 2400, is the east tile's own last,
        // index 1200.
        EXPECT_EQ(mosaic->view().whole[2400], east->view().whole[1200]);
    }
}

} // namespace
