// The export's options held against independent readers: QImage decodes the
// heightmaps, ImageMagick reads their text chunks, and GDAL writes the world
// files that ours must equal.
#include "elevation/uFMXBILUtils.h"

#include "tests/support/gdalTools.h"
#include "tests/support/gridState.h"
#include "tests/support/images.h"

#include <QDir>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Starts each test with no colour table problem and no georeference, and clears the georeference
// again afterwards so one test's BILGeoRef cannot place another test's exports.
class ExportOptionsTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        BILColorTableProblem.clear();
        BILGeoRef.reset();
    }
    void TearDown() override
    {
        BILGeoRef.reset();
        GridTest::TearDown();
    }
    // The names of the files in the folder that start with prefix, in order.
    QString files(const QString &prefix = {}) const
    {
        // Sorted by name and joined with spaces, so a test compares the whole listing with one
        // string; the empty prefix lists every file.
        return QDir(dir.path()).entryList({prefix + u'*'}, QDir::Files, QDir::Name).join(u' ');
    }
};

// The level of height h by the rule: its place between the range's ends times
// the top level, in double precision, halves to even, clamped; a flat range is 0.
int expectedLevel(int h, bil::HeightRange range, double top)
{
    // Checked first so a flat range never divides by zero.
    if (range.lowest == range.highest) return 0;
    // E.g. the sevenths case, 0 to 6 at top 65535: height 1 gives 10922.5, which rounds to 10922,
    // and height 3 gives 32767.5, which rounds to 32768, both even.
    const double v = double(h - range.lowest) / double(range.highest - range.lowest) * top;
    // Clamping handles heights outside a fixed range: with 0..200 at top 255, height 500 gives
    // 637.5 and becomes 255, and height -100 gives -127.5, rounded to -128, and becomes 0.
    return int(std::clamp(std::nearbyint(v), 0.0, top));
}

// What a heightmap of the crop must hold by the rule, and the range it maps.
struct Expected
{
    bil::HeightRange range;
    std::vector<int> levels;
};

// An 8-bit heightmap counts a missing sample as 0 m; a 16-bit one (top
// 65535) leaves it out of the range and makes it black.
Expected expectedHeightmap(int width, const std::vector<int16_t> &samples, int32_t noData,
                           QRect crop, std::optional<bil::HeightRange> fixed, double top)
{
    // Only a top of 65535 selects the 16-bit rule; any other top follows the 8-bit rule.
    const bool leftOut = top == 65535;
    std::vector<std::optional<int>> heights; // the crop's samples as the depth's rule reads them
    for (int y = crop.top(); y <= crop.bottom(); ++y)
        for (int x = crop.left(); x <= crop.right(); ++x) {
            const int16_t s = samples[size_t(y * width + x)];
            heights.push_back(s != noData ? std::optional<int>(s)
                              : leftOut   ? std::nullopt
                                          : std::optional<int>(0));
        }
    std::vector<int> valid;
    for (const std::optional<int> &h : heights)
        if (h) valid.push_back(*h);
    // The crop must hold at least one counted sample: lo and hi are dereferenced even when a fixed
    // range is given, because value_or evaluates its argument first.
    const auto [lo, hi] = std::minmax_element(valid.begin(), valid.end());
    Expected e{fixed.value_or(bil::HeightRange{int16_t(*lo), int16_t(*hi)}), {}};
    for (const std::optional<int> &h : heights)
        e.levels.push_back(h ? expectedLevel(*h, e.range, top) : 0);
    return e;
}

// Exports the crop at level 0 with the given options and returns the range the export reports.
std::optional<bil::HeightRange> exportCrop(const QString &file, QRect crop,
                                           const bil::ExportOptions &options)
{
    const std::optional<bil::ExportReport> report =
        ExportBIL(file, 0, crop.left(), crop.top(), crop.right() + 1, crop.bottom() + 1, options);
    // With no report the caller gets nullopt, which never equals a wanted range, so the test fails
    // rather than reading stale files.
    if (!report) return std::nullopt;
    return report->range;
}

TEST_F(ExportOptionsTest, SixteenBitHeightmapsSpreadTheRangeOverEveryLevel)
{
    const struct
    {
        const char *name;
        int width;
        std::vector<int16_t> samples;
        QRect crop;
        std::optional<bil::HeightRange> range = std::nullopt;
        // kLowest is the no-data value unless a case sets its own; only the case with 1234 counts
        // kLowest as a real height.
        int32_t noData = kLowest;
    } cases[] = {
        {"a flat region is all black", 3, {37, 37, 37, 37, 37, 37}, {0, 0, 3, 2}},
        {"two heights are black and white", 2, {-5, 100, 100, -5}, {0, 0, 2, 2}},
        {"the full 16-bit range, the missing flag moved out of the way",
         4,
         {kLowest, -12345, -1, 0, 1, 2, 30000, kHighest},
         {0, 0, 4, 2},
         std::nullopt,
         1234},
        {"negative heights, the crop's own lowest and highest",
         4,
         {-9000, -400, -300, -250, 9000, -7, -333, -290},
         {1, 0, 3, 2}},
        {"sevenths fall between levels", 7, {0, 1, 2, 3, 4, 5, 6}, {0, 0, 7, 1}},
        {"missing samples are black, left out of the range",
         3,
         {kLowest, 50, 100, 25, kLowest, 75},
         {0, 0, 3, 2}},
        {"a fixed range clips",
         5,
         {-100, 0, 50, 100, 500, 199, 1, 200, 201, -1},
         {0, 0, 5, 2},
         bil::HeightRange{0, 200}},
        {"a fixed range of one height is all black",
         2,
         {-3, 7, 7, 90},
         {0, 0, 2, 2},
         bil::HeightRange{7, 7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The grid's height follows from the sample count, e.g. 6 samples of width 3 give 2 rows.
        setGrid(c.width, int(c.samples.size()) / c.width, c.samples, c.noData);
        const Expected want =
            expectedHeightmap(c.width, c.samples, c.noData, c.crop, c.range, 65535);
        const std::optional<bil::HeightRange> got =
            exportCrop(path("deep.png"), c.crop, {16, c.range, false});
        // The reported range must be the fixed one when given, otherwise the crop's lowest and
        // highest counted samples.
        EXPECT_EQ(got, want.range);
        const QImage heightmap(path("deep.-ht.png"));
        // A 16-bit export must be stored with 16-bit grey levels, not scaled down to 8 bits.
        ASSERT_EQ(heightmap.format(), QImage::Format_Grayscale16);
        ASSERT_EQ(heightmap.size(), c.crop.size());
        EXPECT_EQ(levelsOf(heightmap), want.levels);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    }
}

TEST_F(ExportOptionsTest, EightBitHeightmapsMapAFixedRangeAndClip)
{
    // kLowest + 1 keeps the first sample from matching the kLowest no-data value given to
    // expectedHeightmap, so every sample counts; the rest straddle the ranges below to test
    // clipping at both ends.
    const std::vector<int16_t> samples = {kLowest + 1, -50, 0,   1,   99,       100,
                                          101,         199, 200, 250, kHighest, -1};
    // Cases cover both formats, a range inside the samples, a single height that must be all
    // black, and the full int16 span where nothing clips.
    const struct
    {
        bil::HeightRange range;
        const char *extension;
    } cases[] = {
        {{0, 200}, ".png"},
        {{-60, 1000}, ".bmp"},
        {{100, 100}, ".png"},
        {{kLowest, kHighest}, ".png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.range.lowest << ".." << c.range.highest);
        setGrid(6, 2, samples);
        const QRect crop(0, 0, 6, 2);
        const Expected want = expectedHeightmap(6, samples, kLowest, crop, c.range, 255);
        const QString name = path(QString("fixed") + c.extension);
        // With a fixed range the report must give it back unchanged.
        EXPECT_EQ(exportCrop(name, crop, {8, c.range, false}), c.range);
        const QImage heightmap(path(QString("fixed.-ht") + c.extension));
        ASSERT_EQ(heightmap.size(), crop.size());
        EXPECT_EQ(levelsOf(heightmap), want.levels);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
}

// The value ImageMagick lists for a PNG text keyword, as "keyword: value".
std::optional<QString> identifyProperty(const QByteArray &listing, const QString &keyword)
{
    // Lines are trimmed, so indentation in the listing does not hide the keyword, and the first
    // match wins; e.g. "relieva:min-height: -120" yields "-120".
    for (const QByteArray &line : listing.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(keyword + u':')) return text.mid(keyword.size() + 1).trimmed();
    }
    return std::nullopt;
}

TEST_F(ExportOptionsTest, PngHeightmapsCarryTheirRangeInTextChunks)
{
    // Samples from -120 to 3000 give the range reported when no fixed one is set.
    setGrid(4, 2, {-120, 5, 77, 3000, 12, -7, 0, 44});
    const struct
    {
        int bits;
        std::optional<bil::HeightRange> range;
        bil::HeightRange said;
    } cases[] = {
        {8, std::nullopt, {-120, 3000}},
        {16, std::nullopt, {-120, 3000}},
        {8, bil::HeightRange{-500, 2500}, {-500, 2500}},
        {16, bil::HeightRange{-32767, 100}, {-32767, 100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits");
        // The reported range and both text keywords must agree, for both depths, with or without a
        // fixed range.
        EXPECT_EQ(exportCrop(path("text.png"), {0, 0, 4, 2}, {c.bits, c.range, false}), c.said);
        const QByteArray listing = runTool({"identify", "-verbose", path("text.-ht.png")});
        EXPECT_EQ(identifyProperty(listing, "relieva:min-height"), QString::number(c.said.lowest))
            << listing.toStdString();
        EXPECT_EQ(identifyProperty(listing, "relieva:max-height"), QString::number(c.said.highest));
    }
}

// The six numbers of a world file.
std::optional<std::array<double, 6>> worldFile(const QString &file)
{
    // A missing file, another line count or an unreadable number each give nullopt, which fails
    // the has_value checks that follow.
    if (!QFile::exists(file)) return std::nullopt;
    // Trimming first drops the final newline, which would otherwise add an empty seventh line.
    const QList<QByteArray> lines = readFile(file).trimmed().split('\n');
    if (lines.size() != 6) return std::nullopt;
    std::array<double, 6> numbers{};
    for (size_t i = 0; i < 6; ++i) {
        bool ok = false;
        numbers[i] = lines[qsizetype(i)].trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    }
    return numbers;
}

QString joined(const std::array<double, 6> &numbers)
{
    QStringList text;
    for (double v : numbers)
        text << QString::number(v, 'g', 17);
    return text.join(u' ');
}

// GDAL prints world files with ten decimals: equal means within half the last
// of them, or a billionth of the value.
::testing::AssertionResult sameWorldFile(const std::array<double, 6> &ours,
                                         const std::array<double, 6> &gdals)
{
    for (size_t i = 0; i < 6; ++i)
        if (std::abs(ours[i] - gdals[i]) > 5e-11 + 1e-9 * std::abs(gdals[i]))
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << ": ours " << joined(ours).toStdString() << ", GDAL's "
                   << joined(gdals).toStdString();
    return ::testing::AssertionSuccess();
}

TEST_F(ExportOptionsTest, WorldFilesEqualGdalsForEveryGeoreferencedInput)
{
    // 40 x 30 cells of a tenth of a degree, which no binary fraction holds.
    QByteArray source = "ncols 40\nnrows 30\nxllcorner 11.3\nyllcorner 47.1\ncellsize 0.1\n";
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            source += QByteArray::number((x * 37 + y * 101) % 700 - 200) + (x < 39 ? " " : "\n");
    writeFile(path("source.asc"), source);
    const auto translate = [](const QStringList &options, const QString &file) {
        // Every conversion names source.asc relative to the folder the tool runs in.
        return QStringList{"gdal_translate", "-q"} + options + QStringList{"source.asc", file};
    };
    // In the projected BIL, 500 m across 40 columns and 375 m down 30 rows give square 12.5 m
    // cells; the last grid's corners give 0.1 across (4 / 40) but 0.05 down (1.5 / 30), the cells
    // of two sizes.
    const struct
    {
        const char *name;
        const char *file;
        QStringList command;
        QRect crop;
        const char *extension = ".png";
    } cases[] = {
        {"ESRI BIL, projected, as BMP",
         "grid.bil",
         translate({"-of", "EHdr", "-ot", "Int16", "-a_srs", "EPSG:32633", "-a_ullr", "500012.5",
                    "5300000", "500512.5", "5299625"},
                   "grid.bil"),
         {3, 5, 26, 16},
         ".bmp"},
        {"GeoTIFF, pixel is area",
         "area.tif",
         translate({"-of", "GTiff", "-ot", "Int16", "-a_srs", "EPSG:4326"}, "area.tif"),
         {7, 2, 30, 27}},
        {"GeoTIFF, pixel is point",
         "point.tif",
         translate({"-of", "GTiff", "-ot", "Float32", "-a_srs", "EPSG:4326", "-mo",
                    "AREA_OR_POINT=Point"},
                   "point.tif"),
         {1, 9, 38, 20}},
        {"SRTM tile named by its corner",
         "N57E011.hgt",
         srtmTile("source.asc", "N57E011.hgt", 11, 57, 1201),
         {100, 250, 301, 404}},
        {"ESRI ASCII grid with cells of two sizes",
         "cells.asc",
         translate({"-of", "AAIGrid", "-a_ullr", "-71.5", "-33.25", "-67.5", "-34.75"},
                   "cells.asc"),
         {5, 4, 17, 11}},
    };
    BILAskLayout = [] {}; // the tile's layout dialog, left as it was pre-set
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runTool(c.command, dir.path());
        // GDAL cuts the same window from the same file and writes the reference world file
        // gdal.wld.
        runTool({"gdal_translate", "-q", "-srcwin", QString::number(c.crop.x()),
                 QString::number(c.crop.y()), QString::number(c.crop.width()),
                 QString::number(c.crop.height()), "-of", "PNG", "-ot", "Byte", "-scale", "-co",
                 "WORLDFILE=YES", c.file, "gdal.png"},
                dir.path());
        const std::optional<std::array<double, 6>> gdals = worldFile(path("gdal.wld"));
        ASSERT_TRUE(gdals.has_value());

        QImage preview;
        // Opening the file must set BILGeoRef; without it the export below would write no world
        // files.
        OpenBILFile(path(c.file), preview);
        ASSERT_FALSE(preview.isNull());
        ASSERT_TRUE(BILGeoRef.has_value());
        const QString image = path(QString("placed") + c.extension);
        // An 8-bit export with world files asked for, over the window GDAL cut.
        ASSERT_TRUE(exportCrop(image, c.crop, {8, std::nullopt, true}).has_value());
        // .pgw goes beside a PNG, .bpw beside a BMP.
        const QString world = c.extension == QString(".png") ? ".pgw" : ".bpw";
        for (const char *kind : {"tx", "ht"}) {
            const std::optional<std::array<double, 6>> ours =
                worldFile(path(QString("placed.-") + kind + world));
            ASSERT_TRUE(ours.has_value()) << kind;
            // Texture and heightmap cover the same crop, so each world file must equal GDAL's.
            EXPECT_TRUE(sameWorldFile(*ours, *gdals)) << kind;
            // Keeps the exact numbers in the test report so near misses can be inspected.
            RecordProperty(std::string(c.name) + ", " + kind, joined(*ours).toStdString());
        }
        RecordProperty(std::string(c.name) + ", GDAL", joined(*gdals).toStdString());

        // GDAL reads our heightmap where the crop lies in the source, to full precision.
        const std::optional<std::array<double, 6>> source = gdalInfo(path(c.file)).geoTransform;
        const std::optional<std::array<double, 6>> placed =
            gdalInfo(path(QString("placed.-ht") + c.extension)).geoTransform;
        ASSERT_TRUE(source && placed);
        // The crop's top-left corner is the source origin moved by whole cells, with no rotation
        // terms; e.g. for the area GeoTIFF, the west edge 11.3 plus 7 × 0.1 gives 12.0.
        const std::array<double, 6> want = {(*source)[0] + c.crop.x() * (*source)[1],
                                            (*source)[1],
                                            0,
                                            (*source)[3] + c.crop.y() * (*source)[5],
                                            0,
                                            (*source)[5]};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR((*placed)[i], want[i], 1e-12 * std::max(1.0, std::abs(want[i])))
                << "geotransform " << i << ": " << joined(*placed).toStdString();
        // Exactly these four files must exist for the crop; removing them lets the next case's
        // listing start clean.
        QStringList written = {"placed.-ht" + world, QString("placed.-ht") + c.extension,
                               "placed.-tx" + world, QString("placed.-tx") + c.extension};
        written.sort();
        EXPECT_EQ(files("placed."), written.join(u' '));
        for (const QString &file : written)
            QFile::remove(path(file));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    }
}

TEST_F(ExportOptionsTest, WorldFilesOnlyWhereAskedAndPlaced)
{
    setGrid(3, 2, {1, 2, 3, 4, 5, 6});
    // With no georeference, world files asked for are still not written: only the two images
    // appear.
    ASSERT_TRUE(exportCrop(path("nowhere.png"), {0, 0, 3, 2}, {16, std::nullopt, true}));
    EXPECT_EQ(files(), "nowhere.-ht.png nowhere.-tx.png");

    // From here on a georeference exists, so only the option decides.
    BILGeoRef = bil::GeoReference{10, 50, 0.25, 0.5, true};
    ASSERT_TRUE(exportCrop(path("unasked.png"), {0, 0, 3, 2}, {8, std::nullopt, false}));
    ASSERT_TRUE(exportCrop(path("unasked.bmp"), {0, 0, 3, 2}, {8, std::nullopt, false}));
    ASSERT_TRUE(exportCrop(path("asked.bmp"), {1, 1, 2, 1}, {8, std::nullopt, true}));
    // Only asked.* gets world files; both unasked exports keep their images without one.
    EXPECT_EQ(files(), "asked.-ht.bmp asked.-ht.bpw asked.-tx.bmp asked.-tx.bpw "
                       "nowhere.-ht.png nowhere.-tx.png unasked.-ht.bmp unasked.-ht.png "
                       "unasked.-tx.bmp unasked.-tx.png");
    // For the crop at column 1, row 1: 10 + 0.25 + 0.125 = 10.375 and 50 - 0.5 - 0.25 = 49.25, the
    // centre of the crop's first pixel in the fifth and sixth lines.
    EXPECT_EQ(worldFile(path("asked.-tx.bpw")),
              (std::array<double, 6>{0.25, 0, 0, -0.5, 10.375, 49.25}));

    // Saved again without them, the images lose the world files that would misplace them.
    ASSERT_TRUE(exportCrop(path("asked.bmp"), {0, 0, 3, 2}, {8, std::nullopt, false}));
    EXPECT_FALSE(QFile::exists(path("asked.-tx.bpw")));
    EXPECT_FALSE(QFile::exists(path("asked.-ht.bpw")));
    // An upper-case extension still gives the usual world file name.
    ASSERT_TRUE(exportCrop(path("upper.PNG"), {0, 0, 3, 2}, {8, std::nullopt, true}));
    EXPECT_TRUE(QFile::exists(path("upper.-tx.pgw")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
}

TEST_F(ExportOptionsTest, ImpossibleRequestsAreRefusedAndWriteNothing)
{
    setGrid(3, 2, {1, 2, 3, 4, 5, 6});
    BILGeoRef = bil::GeoReference{10, 50, 0.25, 0.5, true};
    const struct
    {
        const char *name;
        const char *file;
        bil::ExportOptions options;
        const char *said;
    } cases[] = {
        {"a 16-bit BMP",
         "deep.bmp",
         {16, std::nullopt, true},
         "heightmaps are 8-bit, or 16-bit PNG"},
        {"12-bit heightmaps",
         "odd.png",
         {12, std::nullopt, true},
         "heightmaps are 8-bit, or 16-bit PNG"},
        {"a range upside down",
         "upside.png",
         {8, bil::HeightRange{10, 9}, true},
         "The height range 10 to 9 is empty."},
        {"a 16-bit range upside down",
         "upside.png",
         {16, bil::HeightRange{kHighest, kLowest}, false},
         "is empty"},
    };
    // Each case must throw bil::Error whose text contains the phrase, even with a georeference set
    // and world files asked for.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            exportCrop(path(c.file), {0, 0, 3, 2}, c.options);
            ADD_FAILURE() << "no error";
        } catch (const bil::Error &e) {
            EXPECT_TRUE(QString(e.what()).contains(c.said)) << e.what();
        }
        // An empty listing shows the refusal came before any write, world files included.
        EXPECT_EQ(files(), "");
        // Refusals are thrown, not added to errors.
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    }
}

} // namespace
