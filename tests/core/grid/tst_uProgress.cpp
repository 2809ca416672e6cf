// Reading, writing, resampling, reprojecting and filling tell how far they
// have got, band by band, and a stop asked for ends them with nothing changed.

#include "elevation/export/uExport.h"
#include "elevation/grid/uProgress.h"
#include "elevation/process/uFill.h"
#include "elevation/process/uReproject.h"
#include "elevation/process/uResample.h"
#include "elevation/read/uLoad.h"
#include "elevation/read/uMosaic.h"
#include "elevation/uFMXBILUtils.h"

#include "tests/support/fileBytes.h"
#include "tests/support/gdalTools.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

// One call of a Progress callback as recording saw it: the task being done, the file it names, and
// the fraction done, which expectRising expects to climb to exactly 1.0.
struct Report
{
    bil::Doing doing;
    QString file;
    double done;
};

// Records every report; says stop at report number stopAt (from 0), if given.
bil::Progress recording(std::vector<Report> &reports, int stopAt = -1)
{
    // The lambda keeps a reference to reports, so the vector must outlive every call of the
    // Progress. It answers false, meaning stop, only when the report just pushed has index stopAt:
    // with stopAt 0 the first push makes size 1, index 0, and that call stops; the default -1
    // never matches.
    return [&reports, stopAt](bil::Doing doing, const QString &file, double done) {
        reports.push_back({doing, file, done});
        return int(reports.size()) - 1 != stopAt;
    };
}

// Fails unless there is at least one report, each fraction is no less than the one before (equal
// neighbours pass), and the last is exactly 1.0. ASSERT_FALSE returns only from this helper, so
// the caller's test goes on after it.
void expectRising(const std::vector<Report> &reports, const char *what)
{
    ASSERT_FALSE(reports.empty()) << what;
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].done, reports[i - 1].done) << what;
    EXPECT_DOUBLE_EQ(reports.back().done, 1.0) << what;
}

// Grids of 300 x 2000 cells in degrees written by GDAL in each kind the readers take.
class ProgressTest : public testing::Test
{
protected:
    // plain.tif holds 120 in every cell; its 300 columns span 0.3 degrees and its 2000 rows 2
    // degrees, so each cell is 0.001 degrees square. Every tool runs in the temporary folder, so
    // bare file names land there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        runTool({"gdal_create", "-q", "-of", "GTiff", "-ot", "Int16", "-outsize", "300", "2000",
                 "-burn", "120", "-a_srs", "EPSG:4326", "-a_ullr", "11", "58", "11.3", "56",
                 "plain.tif"},
                dir.path());
        // Each readable kind with the gdal_translate options that make it from plain.tif; the 2000
        // rows are not a whole number of the tiled TIFF's 64-row blocks (2000 / 64 = 31.25).
        const std::pair<const char *, QStringList> kinds[] = {
            {"grid.bil", {"-of", "EHdr"}},
            {"tiled.tif", {"-co", "TILED=YES", "-co", "BLOCKXSIZE=64", "-co", "BLOCKYSIZE=64"}},
            {"grid.asc", {"-of", "AAIGrid"}},
            {"real.flt", {"-of", "EHdr", "-ot", "Float32"}},
        };
        for (const auto &[name, options] : kinds)
            runTool(QStringList{"gdal_translate", "-q"} + options +
                        QStringList{"plain.tif", QString::fromLatin1(name)},
                    dir.path());
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Removed with its files when the fixture is destroyed, so each test starts from a fresh
    // folder made by SetUp.
    QTemporaryDir dir;
};

TEST_F(ProgressTest, ReadingTellsEachFileAndStopsWhenAsked)
{
    for (const char *name : {"grid.bil", "tiled.tif", "grid.asc", "real.flt"}) {
        std::vector<Report> reports;
        bil::LoadCallbacks callbacks;
        callbacks.progress = recording(reports);
        const std::optional<bil::Grid> grid = bil::loadGrid(path(name), callbacks);
        ASSERT_TRUE(grid) << name;
        EXPECT_EQ(grid->width(), 300) << name;
        expectRising(reports, name);
        for (const Report &r : reports) {
            EXPECT_EQ(r.doing, bil::Doing::Reading) << name;
            EXPECT_EQ(r.file, path(name)) << name;
        }

        reports.clear();
        // Cleared first, so index 0 is the first report of the second load and the callback stops
        // at once.
        callbacks.progress = recording(reports, 0);
        EXPECT_THROW(bil::loadGrid(path(name), callbacks), bil::Cancelled) << name;
        EXPECT_EQ(reports.size(), 1u) << name; // the other threads stop too, unheard
    }
}

TEST_F(ProgressTest, AMosaicTellsEachTileItReads)
{
    // west takes columns 0 to 149 and east columns 149 to 299, so column 149 lies in both tiles.
    runTool({"gdal_translate", "-q", "-srcwin", "0", "0", "150", "2000", "plain.tif", "west.tif"},
            dir.path());
    runTool({"gdal_translate", "-q", "-srcwin", "149", "0", "151", "2000", "plain.tif", "east.tif"},
            dir.path());
    std::vector<Report> reports;
    bil::LoadCallbacks callbacks;
    callbacks.progress = recording(reports);
    ASSERT_TRUE(bil::loadMosaic({path("west.tif"), path("east.tif")}, callbacks));
    expectRising(reports, "mosaic");
    // The first named is read last, so that its cells stand where tiles overlap.
    EXPECT_EQ(reports.front().file, path("east.tif"));
    EXPECT_EQ(reports.back().file, path("west.tif"));
}

// The files of the folder with their bytes.
std::map<QString, QByteArray> folderFiles(const QString &folder)
{
    return filesIn(folder);
}

TEST_F(ProgressTest, WritingTellsEachImageAndAStopChangesNoFile)
{
    std::optional<bil::Grid> grid = bil::loadGrid(path("grid.bil"), {});
    ASSERT_TRUE(grid);
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    // Each export: bits of the heightmap, tiles across and down, and the file names expected in
    // order; with 2 by 2 tiles every texture tile comes before any heightmap tile, x varying
    // before y.
    const struct
    {
        const char *name;
        int bits, tiles;
        QStringList images; // in the order they are written
    } cases[] = {
        {"t.png", 8, 1, {"t.-tx.png", "t.-ht.png"}},
        {"t.bmp", 8, 1, {"t.-tx.bmp", "t.-ht.bmp"}},
        {"t.r16", 16, 1, {"t.-tx.png", "t.-ht.r16"}},
        {"t.exr", 32, 1, {"t.-tx.png", "t.-ht.exr"}},
        {"t.tif", 32, 1, {"t.-tx.png", "t.-ht.tif"}},
        {"t.png",
         16,
         2,
         {"t.-tx_x0_y0.png", "t.-tx_x1_y0.png", "t.-tx_x0_y1.png", "t.-tx_x1_y1.png",
          "t.-ht_x0_y0.png", "t.-ht_x1_y0.png", "t.-ht_x0_y1.png", "t.-ht_x1_y1.png"}},
    };
    for (const auto &c : cases) {
        const QString target = QDir(out).filePath(QString::fromLatin1(c.name));
        bil::ExportOptions options;
        options.heightmapBits = c.bits;
        options.tilesAcross = options.tilesDown = c.tiles;
        options.worldFiles = true;
        std::vector<Report> reports;
        options.progress = recording(reports);
        bil::exportRegion(grid->view(), grid->geo, target, 2, {0, 0, 299, 1999}, options, {});
        expectRising(reports, c.name);
        QStringList told;
        for (const Report &r : reports) {
            EXPECT_EQ(r.doing, bil::Doing::Writing) << c.name;
            // Runs of reports on one file collapse to one entry, giving the order in which files
            // were told; a file told again after another would be listed twice.
            if (told.isEmpty() || told.back() != r.file) told << r.file;
        }
        for (QString &file : told)
            file = QFileInfo(file).fileName();
        EXPECT_EQ(told, c.images) << c.name;

        // Stopped halfway, and at the last band: every file stays as the first export left it.
        const std::map<QString, QByteArray> before = folderFiles(out);
        // The middle report and the last one: with 10 reports, stops at index 5 and at 9, the
        // latter after every band has been told.
        for (const size_t stopAt : {reports.size() / 2, reports.size() - 1}) {
            std::vector<Report> stopped;
            options.progress = recording(stopped, int(stopAt));
            options.range =
                bil::HeightRange(0, 1000); // other images than before, were they written
            EXPECT_THROW(bil::exportRegion(grid->view(), grid->geo, target, 2, {0, 0, 299, 1999},
                                           options, {}),
                         bil::Cancelled)
                << c.name;
            // The maps pair each file name with its bytes, so a file added, removed or rewritten
            // makes them differ.
            EXPECT_EQ(folderFiles(out), before) << c.name << " stopped at " << stopAt;
        }
    }
}

TEST_F(ProgressTest, ResamplingReprojectingAndFillingTellHowFarAndStopWhenAsked)
{
    // The grid's place with relief and voids, so that filling has work.
    QByteArray text = "ncols 300\nnrows 2000\nxllcorner 11\nyllcorner 56\ncellsize 0.001\n"
                      "NODATA_value -9999\n";
    // Heights are 300 plus up to 150 of a sine-cosine swell, cut to whole numbers; voids are a
    // disc of squared radius under 400 around column 150, row 700, and the first 40 cells of rows
    // 3, 253, 503 and so on.
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 300; ++x)
            text += ((x - 150) * (x - 150) + (y - 700) * (y - 700) < 400 || (y % 250 == 3 && x < 40)
                         ? QByteArray("-9999")
                         : QByteArray::number(
                               int(300 + 150 * std::sin(x * 0.05) * std::cos(y * 0.013)))) +
                    (x < 299 ? " " : "\n");
    QFile f(path("holed.asc"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    // The ASCII grid carries no coordinate system, so EPSG:4326 is set here; the assertion after
    // loading needs grid->geo.
    runTool(
        {"gdal_translate", "-q", "-a_srs", "EPSG:4326", "-ot", "Int16", "holed.asc", "holed.tif"},
        dir.path());
    const std::optional<bil::Grid> grid = bil::loadGrid(path("holed.tif"), {});
    ASSERT_TRUE(grid && grid->geo);
    const bil::HeightsView &heights = grid->view();
    const bil::CellRegion all{0, 0, 300, 2000};
    const QString file = path("out.png");
    const int threads = bil::coreCount();
    const struct
    {
        const char *what;
        bil::Doing doing;
        // Wrapping each task in one call that takes only a Progress lets the loop run it once to
        // record and once to stop, with the same inputs.
        std::function<void(const bil::Progress &)> work;
    } cases[] = {
        {"resampling", bil::Doing::Resampling,
         [&](const bil::Progress &p) {
             // Resampled to 150 by 1000, half the cells each way.
             bil::resampled(heights, grid->geo, 0, all, 150, 1000, bil::Resampling::Cubic, threads,
                            p, file);
         }},
        {"reprojecting", bil::Doing::Reprojecting,
         [&](const bil::Progress &p) {
             bil::toUtm(heights, *grid->geo, 0, all, bil::utmLayout(*grid->geo, all, 0, 0),
                        bil::Resampling::Cubic, threads, p, file);
         }},
        {"filling", bil::Doing::Filling,
         [&](const bil::Progress &p) {
             bil::filledVoids(heights, grid->geo, bil::defaultFillDistance, threads, p, file);
         }},
    };
    for (const auto &c : cases) {
        std::vector<Report> reports;
        c.work(recording(reports));
        expectRising(reports, c.what);
        for (const Report &r : reports) {
            EXPECT_EQ(r.doing, c.doing) << c.what;
            EXPECT_EQ(r.file, file) << c.what;
        }
        reports.clear();
        EXPECT_THROW(c.work(recording(reports, 0)), bil::Cancelled) << c.what;
        EXPECT_EQ(reports.size(), 1u) << c.what; // the other threads stop too, unheard
    }
}

// The preview and the publishing after the last band still hear a stop, and
// the grid held before stays held.
TEST_F(ProgressTest, AnOpenStoppedAfterItsLastBandKeepsTheGridHeld)
{
    // 20 by 10 cells of 7: 200 cells, so index 199 is the last one checked below.
    runTool({"gdal_create", "-q", "-of", "GTiff", "-ot", "Int16", "-outsize", "20", "10", "-burn",
             "7", "small.tif"},
            dir.path());
    QImage preview;
    OpenAnyBILFile(path("small.tif"), preview);
    ASSERT_EQ(BILWidth, 20);

    std::vector<Report> reports;
    bil::LoadCallbacks callbacks;
    callbacks.progress = recording(reports);
    // A plain load of grid.bil counts its reports, so lastBand is the index of the last reading
    // report.
    ASSERT_TRUE(bil::loadGrid(path("grid.bil"), callbacks));
    const int lastBand = int(reports.size()) - 1;
    reports.clear();
    // Stopping at lastBand + 1 lets every reading report pass and refuses the first one after
    // them.
    callbacks.progress = recording(reports, lastBand + 1);
    EXPECT_THROW(bil::openIntoGlobals({path("grid.bil")}, preview, callbacks), bil::Cancelled);
    // All reading reports plus the one that said stop, and none after it.
    EXPECT_EQ(int(reports.size()), lastBand + 2);
    EXPECT_EQ(BILWidth, 20);
    EXPECT_EQ(BILHeight, 10);
    EXPECT_EQ(BILFileName, path("small.tif"));
    EXPECT_EQ(BILRaw[199], 7);
    EXPECT_EQ(BILData[199], 7);
}

} // namespace
