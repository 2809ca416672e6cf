// TIFF and GeoTIFF files as GDAL writes them, opened through the program's
// open routine and checked against what GDAL's own tools read from them.
#include "elevation/read/uLoad.h"
#include "elevation/uFMXBILUtils.h"

#include "tests/support/gdalGrid.h"
#include "tests/support/gdalTools.h"
#include "tests/support/gridFiles.h"
#include "tests/support/gridState.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The source grid every variant is made from: 37 x 21 cells, so that strips
// and 16 x 16 tiles end inside the image; quarter metres, halves included,
// scattered missing cells and two heights beyond the 16-bit range.
constexpr int kWidth = 37, kHeight = 21;

// Builds the ESRI ASCII text of the 37 x 21 source grid, and with sign -1 the negated copy that
// two.vrt stacks as a second band. The expected values in the tests come from GDAL's reading of
// the written files, not from this function.
QByteArray asciiGrid(double sign)
{
    return esriAsciiGrid(kWidth, kHeight,
                         "xllcorner 11.25\nyllcorner 47.5\ncellsize 0.125\nNODATA_value -9999\n",
                         [sign](int x, int y) {
                             // The remainder is 0 to 2000, so heights run from -250 to 250 in
                             // quarter steps. For example, x 2, y 0: 15838 % 2001 = 1831, and
                             // (1831 - 1000) / 4 = 207.75.
                             double v = ((x * 7919 + y * 104729) % 2001 - 1000) / 4.0 * sign;
                             // Every eleventh diagonal is missing. The sign is not applied to
                             // -9999, so it stays the NODATA_value in the negated grid too.
                             if ((x + y) % 11 == 0) v = -9999;
                             // This comes after the missing rule, so cell (0, 0) holds 40000.25
                             // although 0 + 0 is a multiple of 11. The sign is not applied here,
                             // so both grids share these two out-of-range heights.
                             if (y == 0 && x < 2) v = x == 0 ? 40000.25 : -40000;
                             return QByteArray::number(v);
                         });
}

// Band 1's samples, row by row, as gdallocationinfo reads them.
std::vector<double> gdalSamples(const QString &file, int width, int height)
{
    // One "x y" pixel pair per line, in row-major order, so a single run of the tool reads every
    // cell in the same order as BILRaw.
    QByteArray where;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            where += QByteArray::number(x) + ' ' + QByteArray::number(y) + '\n';
    // With no coordinates on its command line, gdallocationinfo reads pairs from standard input.
    // With -valonly it prints only each value, one per line.
    const QList<QByteArray> lines =
        runTool({QStringLiteral("gdallocationinfo"), QStringLiteral("-valonly"),
                 QStringLiteral("-b"), QStringLiteral("1"), file},
                {}, where)
            .split('\n');
    std::vector<double> values;
    for (const QByteArray &line : lines)
        if (!line.trimmed().isEmpty()) values.push_back(line.trimmed().toDouble());
    return values;
}

// SetUp writes the source and negated grids into the test directory. translate and create make
// GTiff files from them with GDAL's tools, and open reads a file through the program's own open
// routine.
class TiffTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        writeFile(path("source.asc"), asciiGrid(1));
        writeFile(path("negated.asc"), asciiGrid(-1));
    }

    // Writes name with gdal_translate from the source grid (or from).
    QString translate(const QString &name, const QStringList &options,
                      const QString &from = QStringLiteral("source.asc"))
    {
        // -q silences progress output. The options go before the source and destination paths,
        // which gdal_translate takes as its last two arguments.
        runTool(QStringList{QStringLiteral("gdal_translate"), QStringLiteral("-q"),
                            QStringLiteral("-of"), QStringLiteral("GTiff")} +
                options + QStringList{path(from), path(name)});
        return path(name);
    }
    QString create(const QString &name, const QStringList &options)
    {
        // gdal_create makes a file from options alone, with no source data; the sparse variants
        // are made this way.
        runTool(QStringList{QStringLiteral("gdal_create"), QStringLiteral("-q"),
                            QStringLiteral("-of"), QStringLiteral("GTiff")} +
                options + QStringList{path(name)});
        return path(name);
    }
    // The tests read the result from the BIL globals after this call. A null image is how a
    // refusal shows here.
    QImage open(const QString &file)
    {
        QImage preview;
        OpenBILFile(file, preview);
        return preview;
    }
};

TEST_F(TiffTest, EveryVariantReadsAsGdalReadsIt)
{
    // -separate makes each input its own band, so band 2 differs from band 1 in every cell that
    // has a height.
    runTool({QStringLiteral("gdalbuildvrt"), QStringLiteral("-q"), QStringLiteral("-separate"),
             path("two.vrt"), path("source.asc"), path("negated.asc")});
    // A grid turned against north: GDAL writes a transformation matrix with rotation.
    writeFile(path("rotated.vrt"),
              "<VRTDataset rasterXSize=\"37\" rasterYSize=\"21\">\n"
              "  <GeoTransform>10, 0.1, 0.02, 50, 0.01, -0.1</GeoTransform>\n"
              "  <VRTRasterBand dataType=\"Int16\" band=\"1\"><SimpleSource>\n"
              "    <SourceFilename relativeToVRT=\"1\">source.asc</SourceFilename>\n"
              "    <SourceBand>1</SourceBand>\n"
              "  </SimpleSource></VRTRasterBand>\n"
              "</VRTDataset>\n");
    // At 16 x 16, the 37 columns need 3 tiles across, the last holding 5 columns, and the 21 rows
    // need 2 tiles down, the last holding 5 rows.
    const QStringList tiles16 = {"-co",           "TILED=YES", "-co",
                                 "BLOCKXSIZE=16", "-co",       "BLOCKYSIZE=16"};
    const struct
    {
        const char *name;
        QStringList options;
        const char *from = "source.asc"; // nullptr: made by gdal_create instead
    } variants[] = {
        {"int16.tif", {"-ot", "Int16", "-co", "BLOCKYSIZE=5"}},
        {"float32-deflate-fp-predictor.tif",
         QStringList{"-ot", "Float32", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=3"} + tiles16},
        {"float64-big-endian.tif", {"-ot", "Float64", "-co", "ENDIANNESS=BIG"}},
        {"uint16-nodata-0.tif", {"-ot", "UInt16", "-a_nodata", "0"}},
        {"uint8.tif", {"-ot", "Byte", "-co", "COMPRESS=PACKBITS"}},
        {"int32-zstd.tif", {"-ot", "Int32", "-co", "COMPRESS=ZSTD", "-co", "BLOCKYSIZE=4"}},
        {"uint32-lzma.tif", {"-ot", "UInt32", "-co", "COMPRESS=LZMA"}},
        {"int16-lzw-predictor.tif",
         {"-ot", "Int16", "-co", "COMPRESS=LZW", "-co", "PREDICTOR=2", "-co", "BLOCKYSIZE=3"}},
        {"bigtiff.tif", QStringList{"-ot", "Int16", "-co", "BIGTIFF=YES"} + tiles16},
        {"int16-big-endian-tiles.tif",
         QStringList{"-ot", "Int16", "-co", "ENDIANNESS=BIG", "-co", "COMPRESS=DEFLATE"} + tiles16},
        {"pixel-is-point.tif", {"-ot", "Float32", "-mo", "AREA_OR_POINT=Point"}},
        {"geographic.tif", {"-ot", "Int16", "-a_srs", "EPSG:4326"}},
        {"projected.tif",
         {"-ot", "Float32", "-a_srs", "EPSG:32633", "-a_ullr", "500000", "5300000", "500370",
          "5299790"}},
        {"south-up-matrix.tif", {"-ot", "Int16", "-a_ullr", "10", "50", "13.7", "52.1"}},
        {"rotated-matrix.tif", {}, "rotated.vrt"},
        {"baseline-no-georeference.tif",
         {"-ot", "Int16", "-co", "PROFILE=BASELINE", "--config", "GDAL_PAM_ENABLED", "NO"}},
        {"tiff-named.bil", {"-ot", "Float32"}},
        // Tall enough for the cores to share the rows of blocks.
        {"tall-tiles.tif", QStringList{"-ot", "Float32", "-outsize", "37", "300"} + tiles16},
        {"tall-strips.tif", {"-ot", "Int16", "-outsize", "37", "301", "-co", "BLOCKYSIZE=7"}},
        {"two-bands-by-pixel.tif", {"-ot", "Int16", "-co", "INTERLEAVE=PIXEL"}, "two.vrt"},
        {"two-bands-in-planes.tif",
         QStringList{"-ot", "Float32", "-co", "INTERLEAVE=BAND"} + tiles16, "two.vrt"},
        // Tiles never written: missing where there is a missing value, else 0.
        {"sparse-int16.tif",
         QStringList{"-outsize", "37", "21", "-ot", "Int16", "-a_nodata", "-9999", "-co",
                     "SPARSE_OK=YES"} +
             tiles16,
         nullptr},
        {"sparse-float32-strips.tif",
         {"-outsize", "37", "21", "-ot", "Float32", "-a_nodata", "1.5", "-co", "SPARSE_OK=YES",
          "-co", "BLOCKYSIZE=4"},
         nullptr},
        {"sparse-without-nodata.tif",
         QStringList{"-outsize", "37", "21", "-ot", "UInt16", "-co", "SPARSE_OK=YES"} + tiles16,
         nullptr},
    };
    for (const auto &v : variants) {
        SCOPED_TRACE(v.name);
        // A null from selects gdal_create, which needs no source file.
        const QString file =
            v.from ? translate(v.name, v.options, v.from) : create(v.name, v.options);
        const GdalInfo gdalSays = gdalInfo(file);
        const std::vector<double> values = gdalSamples(file, gdalSays.width, gdalSays.height);
        // Every cell must have a value from GDAL before the program's reading is compared with it.
        ASSERT_EQ(values.size(), size_t(gdalSays.width) * size_t(gdalSays.height));

        // Clearing errors first means only messages from this open are checked.
        errors.clear();
        const QImage preview = open(file);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        ASSERT_EQ(preview.size(), QSize(gdalSays.width, gdalSays.height));
        ASSERT_EQ(BILWidth, gdalSays.width);
        ASSERT_EQ(BILHeight, gdalSays.height);

        // 16-bit files keep their samples and missing value; others convert:
        // nearest metre, halves away from zero, clamped, the missing value to -32768.
        const bool int16 = gdalSays.type == u"Int16";
        // With no nodata value, nd is NaN. NaN never equals anything, so no value matches it and
        // ndIsHeight is false.
        const double nd = gdalSays.noData.value_or(std::numeric_limits<double>::quiet_NaN());
        // For example, uint16-nodata-0 has nd 0, which is a whole number in range. The file is not
        // Int16, though, so BILNoData must still be kLowest.
        const bool ndIsHeight = std::trunc(nd) == nd && nd >= kLowest && nd <= kHighest;
        EXPECT_EQ(BILNoData, int16 && ndIsHeight ? int32_t(nd) : kLowest);
        std::vector<int16_t> expected;
        // Non-16-bit samples round with std::round, which takes halves away from zero, then clamp
        // to kLowest + 1 at the bottom, keeping kLowest free for missing cells. 40000.25 becomes
        // kHighest and -40000 becomes kLowest + 1.
        for (double value : values)
            expected.push_back(
                int16 ? int16_t(value)
                : value == nd || std::isnan(value)
                    ? kLowest
                    : int16_t(std::clamp(std::round(value), kLowest + 1.0, double(kHighest))));
        EXPECT_EQ(std::vector<int16_t>(BILRaw, BILRaw + values.size()), expected);

        // Georeference as gdalinfo's geotransform, when it has no rotation.
        const auto &gt = gdalSays.geoTransform;
        // Terms 2 and 4 of GDAL's geotransform are the rotation terms. rotated.vrt sets them to
        // 0.02 and 0.01, so that file, like one with no geotransform at all, must read as having
        // no georeference.
        if (gt && (*gt)[2] == 0 && (*gt)[4] == 0) {
            ASSERT_TRUE(BILGeoRef.has_value());
            // gdalinfo prints 15 significant digits.
            const auto close = [](double a, double b) {
                // The tolerance is relative to b, or absolute 1e-14 when |b| is below 1.
                return std::abs(a - b) <= 1e-14 * std::max(1.0, std::abs(b));
            };
            EXPECT_PRED2(close, BILGeoRef->left, (*gt)[0]);
            EXPECT_PRED2(close, BILGeoRef->top, (*gt)[3]);
            EXPECT_PRED2(close, BILGeoRef->cellWidth, (*gt)[1]);
            // GDAL's term 5 is negative for a north-up grid. In south-up-matrix, -a_ullr gives
            // upper y 50 below lower y 52.1, so term 5 is positive and cellHeight is expected to
            // be negative.
            EXPECT_PRED2(close, BILGeoRef->cellHeight, -(*gt)[5]);
            EXPECT_EQ(BILGeoRef->geographic, gdalSays.geographic);
        } else {
            // gtest builds the streamed text only when the expectation fails, which is exactly
            // when BILGeoRef holds a value to print.
            EXPECT_FALSE(BILGeoRef.has_value()) << ::testing::PrintToString(*BILGeoRef);
        }
    }
}

TEST_F(TiffTest, FractionalHeightsRoundHalvesAwayFromZeroAndClamp)
{
    writeFile(path("row.asc"), "ncols 10\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                               "NODATA_value -9999\n"
                               "2.5 -2.5 0.5 -0.5 1.49 -1.5 32767.6 -40000 -9999 7\n");
    // Traced: 2.5 gives 3, -2.5 gives -3, 0.5 gives 1, -0.5 gives -1, 1.49 gives 1 and -1.5 gives
    // -2. 32767.6 rounds past the top and clamps to kHighest, -40000 clamps to kLowest + 1, and
    // -9999 is the missing value, so it becomes kLowest.
    const std::vector<int16_t> expected = {3, -3, 1, -1, 1, -2, kHighest, kLowest + 1, kLowest, 7};
    // The layouts are tiled, compressed Float32 with the floating-point predictor, and big-endian
    // Float64 in strips.
    const QStringList layouts[] = {
        {"-ot", "Float32", "-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16",
         "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=3"},
        {"-ot", "Float64", "-co", "ENDIANNESS=BIG"},
    };
    for (const QStringList &options : layouts) {
        SCOPED_TRACE(options.join(' ').toStdString());
        // Each pass writes row.tif again under the same name.
        open(translate("row.tif", options, "row.asc"));
        EXPECT_EQ(BILWidth, 10);
        EXPECT_EQ(BILNoData, kLowest);
        EXPECT_EQ(std::vector<int16_t>(BILRaw, BILRaw + 10), expected);
        // Cell 8 is the -9999 one. BILRaw keeps kLowest there, while BILData holds 0.
        EXPECT_EQ(BILData[8], 0); // missing counts as 0 in the working samples
    }
}

// The same kinds of file loaded as grid values, through the loader alone,
// each as GDAL reads it.
TEST_F(TiffTest, EachKindLoadsAGridValueAsGdalReadsIt)
{
    runTool({QStringLiteral("gdalbuildvrt"), QStringLiteral("-q"), QStringLiteral("-separate"),
             path("two.vrt"), path("source.asc"), path("negated.asc")});
    const QStringList tiles16 = {"-co",           "TILED=YES", "-co",
                                 "BLOCKXSIZE=16", "-co",       "BLOCKYSIZE=16"};
    const struct
    {
        const char *name;
        QStringList options;
        const char *from = "source.asc";
    } cases[] = {
        {"int16.tif", {"-ot", "Int16", "-co", "BLOCKYSIZE=5"}},
        {"float32-deflate-fp-predictor.tif",
         QStringList{"-ot", "Float32", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=3"} + tiles16},
        {"float64-big-endian.tif", {"-ot", "Float64", "-co", "ENDIANNESS=BIG"}},
        {"uint16-nodata-0.tif", {"-ot", "UInt16", "-a_nodata", "0"}},
        {"geographic.tif", {"-ot", "Int16", "-a_srs", "EPSG:4326"}},
        {"projected.tif",
         {"-ot", "Float32", "-a_srs", "EPSG:32633", "-a_ullr", "500000", "5300000", "500370",
          "5299790"}},
        {"two-bands-in-planes.tif",
         QStringList{"-ot", "Float32", "-co", "INTERLEAVE=BAND"} + tiles16, "two.vrt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = translate(c.name, c.options, c.from);
        // The file is loaded without going through the open routine, so no preview or BIL globals
        // are involved.
        const std::optional<bil::Grid> grid = bil::loadGrid(file, {});
        ASSERT_TRUE(grid);
        expectGdalsGrid(*grid, file, dir.path());
    }
}

// Little-endian unsigned numbers of n bytes inside a file's bytes.
uint32_t readLittle(const QByteArray &bytes, uint32_t at, int n)
{
    // Bytes are taken from the highest down, so the byte at position at ends up lowest. For
    // example, bytes 34 12 with n 2 give 0x1234.
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | uint8_t(bytes.at(at + i));
    return v;
}

void writeLittle(QByteArray &bytes, uint32_t at, int n, uint32_t v)
{
    // Writes the lowest byte first, shifting v each step. Any bits above n bytes are dropped.
    for (int i = 0; i < n; ++i, v >>= 8)
        bytes[at + i] = char(v & 0xFF);
}

// Sets the first value of a tag in the first directory of a little-endian
// classic TIFF, where the tag's values stand inline or at their offset.
void patchFirstValue(QByteArray &tiff, uint16_t tag, uint32_t value)
{
    // In a classic TIFF, bytes 4 to 7 of the header hold the offset of the first directory. The
    // directory begins with a 2-byte entry count, followed by 12-byte entries.
    const uint32_t ifd = readLittle(tiff, 4, 4);
    const uint32_t entries = readLittle(tiff, ifd, 2);
    for (uint32_t e = ifd + 2; e < ifd + 2 + 12 * entries; e += 12) {
        if (readLittle(tiff, e, 2) != tag) continue;
        // Type 3 (SHORT) is 2 bytes. Every other type is treated here as 4 bytes.
        const int size = readLittle(tiff, e + 2, 2) == 3 ? 2 : 4; // SHORT or LONG
        const uint32_t count = readLittle(tiff, e + 4, 4);
        // Values that fit in the entry's 4-byte field are stored inline. Otherwise that field
        // holds their offset: five LONG strip offsets take 20 bytes, so they lie elsewhere.
        const uint32_t at = count * size <= 4 ? e + 8 : readLittle(tiff, e + 8, 4);
        // Only the first value changes. A SHORT value is capped at 0xFFFF.
        writeLittle(tiff, at, size, size == 2 ? std::min<uint32_t>(value, 0xFFFF) : value);
        return;
    }
    // This failure is non-fatal, and the bytes are then written back unchanged.
    ADD_FAILURE() << "no tag " << tag;
}

// Hostile or unreadable files: each is refused or fails with a message that
// names the file, and the grid shown before stays loaded.
TEST_F(TiffTest, BrokenFilesFailCleanlyAndKeepThePreviousGrid)
{
    const QStringList tiled = {"-ot", "Int16",         "-co", "TILED=YES",
                               "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"};
    // Returns a maker rather than a file, so each file is written only when its case runs. Tags
    // 324, 325 and 273 are TIFF's TileOffsets, TileByteCounts and StripOffsets.
    const auto patched = [&](const char *name, uint16_t tag, uint32_t value,
                             const QStringList &options) {
        return [=, this] {
            const QString file = translate(name, options);
            QByteArray bytes = readFile(file);
            patchFirstValue(bytes, tag, value);
            writeFile(file, bytes);
            return file;
        };
    };
    const struct
    {
        const char *name;
        std::function<QString()> make;
        // Each case sets exactly one of refusal and thrown.
        const char *refusal; // shown to the user, or else
        const char *thrown;  // part of the error's text
    } cases[] = {
        // The cut falls in the rows the second core reads, through its own handle.
        {"cut short, the cores sharing its rows",
         [&] {
             // 300 rows at 8 per strip make 38 strips. Keeping 7/8 of the bytes loses the data of
             // the last ones.
             const QString file =
                 translate("half.tif", {"-ot", "Int16", "-outsize", "37", "300", "-co",
                                        "BLOCKYSIZE=8", "-co", "COMPRESS=DEFLATE"});
             const QByteArray bytes = readFile(file);
             writeFile(file, bytes.left(bytes.size() * 7 / 8));
             return file;
         },
         nullptr, "cannot be read: TIFFFillStrip: Read error at scanline"},
        {"tile offset past the end", patched("far-tile.tif", 324, 0x7FFFFF00u, tiled), nullptr,
         "the tile at row 0, column 0 cannot be read"},
        {"absurd tile byte count",
         patched("huge-count.tif", 325, 0xFFFFFF00u,
                 tiled + QStringList{"-co", "COMPRESS=DEFLATE"}),
         nullptr, "the tile at row 0, column 0 cannot be read"},
        {"strip offset past the end",
         patched("far-strip.tif", 273, 0x7FFFFF00u, {"-ot", "Float32"}), nullptr,
         "the strip at row 0 cannot be read: TIFFReadEncodedStrip: Read error"},
        {"only a signature",
         [&] {
             // Four bytes only: the little-endian signature, with no directory offset after it.
             writeFile(path("signature.tif"), QByteArray("II*\0", 4));
             return path("signature.tif");
         },
         nullptr, "libtiff cannot open it: "},
        {"1-bit samples",
         [&] {
             return translate("bits.tif", {"-ot", "Byte", "-co", "NBITS=1"});
         },
         nullptr, "1-bit unsigned integer samples"},
        {"complex samples",
         [&] {
             return translate("complex.tif", {"-ot", "CInt16"});
         },
         nullptr, "32-bit complex integer samples"},
        {"a tile far larger than the image",
         [&] {
             // One 8192 x 8192 tile of 4-byte floats is 268435456 bytes, the figure the message
             // must give.
             return translate("wide-tile.tif",
                              {"-ot", "Float32", "-outsize", "4", "4", "-co", "TILED=YES", "-co",
                               "BLOCKXSIZE=8192", "-co", "BLOCKYSIZE=8192", "-co",
                               "COMPRESS=DEFLATE"});
         },
         nullptr, "one block of its samples takes 268435456 bytes, more than 16777280."},
        {"20000 x 20000, over the capacity",
         [&] {
             // 400 million one-byte cells. SPARSE_OK keeps the file itself small, because no tile
             // is written.
             return create("big.tif", {"-outsize", "20000", "20000", "-ot", "Byte", "-co",
                                       "TILED=YES", "-co", "SPARSE_OK=YES"});
         },
         "This file is too big.", nullptr},
    };
    // A 3 x 2 grid with a missing cell at index 3. It must survive every failed open unchanged.
    const std::vector<int16_t> shown = {1, -2, 3, kLowest, 5, 6};
    const bil::GeoReference place{1, 2, 0.5, 0.25, true};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.make();
        BILWidth = 3;
        BILHeight = 2;
        BILNoData = kLowest;
        BILGeoRef = place;
        std::copy(shown.begin(), shown.end(), BILRaw);
        // The final check expects BILData to hold these samples with the missing one as 0.
        SmoothBIL(0);
        errors.clear();

        if (c.refusal) {
            // A refusal returns a null image and reports exactly the one message.
            EXPECT_TRUE(open(file).isNull());
            EXPECT_EQ(errors, QStringList{c.refusal});
        } else {
            try {
                open(file);
                // This is reached only if open returns without throwing.
                ADD_FAILURE() << "no error";
            } catch (const bil::Error &e) {
                const QString text = QString::fromStdString(e.what());
                // The message must name the file in the platform's native separators.
                EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file))) << e.what();
                EXPECT_TRUE(text.contains(c.thrown)) << e.what();
            }
            // A thrown error must not also add a message to errors.
            EXPECT_TRUE(errors.isEmpty());
        }
        // Whatever happened, the earlier grid's size, missing value, georeference and both sample
        // arrays must be left untouched.
        EXPECT_EQ(BILWidth, 3);
        EXPECT_EQ(BILHeight, 2);
        EXPECT_EQ(BILNoData, kLowest);
        EXPECT_EQ(BILGeoRef, place);
        EXPECT_EQ(std::vector<int16_t>(BILRaw, BILRaw + 6), shown);
        EXPECT_EQ(std::vector<int16_t>(BILData, BILData + 6),
                  (std::vector<int16_t>{1, -2, 3, 0, 5, 6}));
    }
}

} // namespace
