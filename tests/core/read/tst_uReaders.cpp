// The readers of self-describing files, held against GDAL: every fixture is
// written by GDAL's tools, and what OpenBILFile loads must be what GDAL reads
// from the same file.
#include "elevation/read/uLoad.h"
#include "elevation/uFMXBILUtils.h"

#include "tests/support/gdalGrid.h"
#include "tests/support/gdalTools.h"
#include "tests/support/gridState.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The source of every fixture: negative heights, halves either side of zero,
// values beyond 16 bits and a missing cell.
const QByteArray sourceGrid = "ncols 7\n"
                              "nrows 5\n"
                              "xllcorner 100.0\n"
                              "yllcorner 20.0\n"
                              "cellsize 0.5\n"
                              "NODATA_value -9999\n"
                              "0 1 -1 10.5 -10.5 2.4 -2.6\n"
                              "100 -100 -9999 0.5 -0.5 1.5 -1.5\n"
                              "40000 -40000 32767 -32767 32766.5 -32767.5 7\n"
                              "255 256 -129 65535 3 4 5\n"
                              "-7 8 -9 10 -11 12 -13\n";

// A second band, so that reading anything but band 1 shows.
const QByteArray secondBand = "ncols 7\n"
                              "nrows 5\n"
                              "xllcorner 100.0\n"
                              "yllcorner 20.0\n"
                              "cellsize 0.5\n"
                              "NODATA_value -9999\n"
                              "901 902 903 904 905 906 907\n"
                              "908 909 910 911 912 913 914\n"
                              "915 916 917 918 919 920 921\n"
                              "922 923 924 925 926 927 928\n"
                              "929 930 931 932 933 934 935\n";

// The georeference of the source, as ESRI headers give it.
#define SOURCE_PLACE "ULXMAP 100.25\nULYMAP 22.25\nXDIM 0.5\nYDIM 0.5\n"

// What GDAL reads from band 1 of a file.
struct GdalView
{
    int width = 0, height = 0;
    bool storedAsIs = false; // 16-bit signed samples, which the program keeps as they are
    // GDAL's missing value for band 1, absent when the band has none.
    std::optional<double> noData;
    // Absent when GDAL gives no geotransform.
    std::optional<bil::GeoReference> geo;
    std::vector<float> values; // every sample of these fixtures fits a float exactly
};

class ReaderTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // The layout dialog: records what it was pre-set to, and is left with OK.
        BILAskLayout = [this] { asked.push_back(layout()); };
        // The loaded file's name is global and would otherwise carry over from the test before.
        BILFileName.clear();
        write("src.asc", sourceGrid);
        write("band2.asc", secondBand);
        // The same grid placed by its cell centres, half of the 0.5 cell past each corner at
        // 100.25 and 20.25, so it must load exactly as src.asc.
        write("centres.asc", QByteArray(sourceGrid)
                                 .replace("xllcorner 100.0", "XLLCENTER 100.25")
                                 .replace("yllcorner 20.0", "YLLCENTER 20.25"));
    }
    void write(const QString &name, const QByteArray &bytes) { writeFile(path(name), bytes); }
    QByteArray read(const QString &name) { return readFile(path(name)); }

    // Runs a GDAL tool in the fixture folder and gives what it printed.
    QByteArray run(const QStringList &command) { return runTool(command, dir.path()); }

    GdalView gdalView(const QString &name)
    {
        const GdalInfo info = gdalInfo(name, dir.path());
        GdalView view;
        view.width = info.width;
        view.height = info.height;
        // Int16 read from an ASCII grid still counts as text, which the program rounds and marks
        // missing like any decimal file.
        view.storedAsIs = info.type == "Int16" && info.driver != "AAIGrid";
        view.noData = info.noData;
        if (const auto &t = info.geoTransform)
            view.geo = bil::GeoReference{(*t)[0], (*t)[3], (*t)[1], -(*t)[5], info.geographic};
        // GDAL's own decoding of band 1, as little-endian floats.
        run({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", "-b", "1", name,
             "gdal-view.raw"});
        const QByteArray bytes = read("gdal-view.raw");
        // Sized from GDAL's width and height; if the raw file is short, the copy stops at its end
        // and the remaining values stay zero, while the size check fails the test.
        view.values.resize(size_t(view.width) * size_t(view.height));
        EXPECT_EQ(size_t(bytes.size()), view.values.size() * sizeof(float)) << name.toStdString();
        std::memcpy(view.values.data(), bytes.constData(),
                    std::min(size_t(bytes.size()), view.values.size() * sizeof(float)));
        return view;
    }

    QImage open(const QString &name)
    {
        QImage preview;
        // Fills the program's global grid and its preview, which starts null and stays so when the
        // file is refused; an exception from OpenBILFile passes to the caller.
        OpenBILFile(path(name), preview);
        return preview;
    }

    // One entry per layout question, holding the layout as it stood when asked.
    std::vector<Layout> asked;
};

// The samples the program must hold for what GDAL read: 16-bit signed samples
// as they are, others to the nearest metre, halves away from zero, within
// -32767..32767, missing ones -32768.
std::vector<int16_t> expectedRaw(const GdalView &g)
{
    std::vector<int16_t> raw;
    raw.reserve(g.values.size());
    for (const float v : g.values) {
        // Worked through the source: 2.4 gives 2, -2.6 gives -3, -10.5 gives -11, 32766.5 gives
        // 32767, 40000 and 65535 clamp to kHighest, and -9999 becomes kLowest. Int16 files keep
        // each value as stored, -9999 included.
        if (g.storedAsIs)
            raw.push_back(int16_t(v));
        else if (!std::isfinite(v) || (g.noData && double(v) == *g.noData))
            raw.push_back(kLowest);
        else
            raw.push_back(
                int16_t(std::clamp(std::round(double(v)), -double(kHighest), double(kHighest))));
    }
    return raw;
}

// Compares n samples, saying where they first differ rather than printing millions.
::testing::AssertionResult sameSamples(const int16_t *got, const std::vector<int16_t> &want)
{
    size_t wrong = 0, first = 0;
    // Walks from the end down, so first ends on the lowest index that differs; got must hold at
    // least as many samples as want.
    for (size_t i = want.size(); i-- > 0;)
        if (got[i] != want[i]) {
            ++wrong;
            first = i;
        }
    if (!wrong) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " samples differ, the first at " << first
                                         << ": " << got[first] << " instead of " << want[first];
}

void expectNear(double got, double want, const char *what)
{
    // A relative tolerance with a floor: within 1e-9 for values up to 1, within 1e-4 for a value
    // of 100000.
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::abs(want))) << what;
}

// A fixture: a hand-written header and a zero-filled sample file for GDAL to
// write into (when given), GDAL commands, then a header replacing the writer's.
struct Fixture
{
    const char *name;
    const char *file; // what the program opens
    std::vector<QStringList> commands;
    // When not empty, this is written as the header of file before the commands, beside blankBytes
    // zero bytes, so that GDAL writes into a file laid out by this header.
    QByteArray headerBefore = {};
    int blankBytes = 0;
    // When not empty, this is written over whatever header the commands left, so that the program
    // reads the file through this header.
    QByteArray headerAfter = {};
};

QString headerOf(const QString &file)
{
    // The name up to its first dot, followed by .hdr, so be16.bil has be16.hdr; a name with more
    // dots loses everything after the first.
    return file.section(u'.', 0, 0) + ".hdr";
}

// A virtual two-band grid, with src.asc as band 1 and band2.asc as band 2, for the multi-band
// fixtures.
const QStringList twoBands = {"gdalbuildvrt", "-q",      "-separate",
                              "multi.vrt",    "src.asc", "band2.asc"};

// GDAL writes samples into an existing file as its header lays them out.
QStringList warpInto(const char *file, const char *source = "src.asc")
{
    // INIT_DEST=NO_DATA fills the cells the source does not cover with the missing value.
    return {"gdalwarp", "-q", "-wo", "INIT_DEST=NO_DATA", source, file};
}

QStringList translate(const QStringList &options, const char *file, const char *source = "src.asc")
{
    return QStringList{"gdal_translate", "-q"} + options + QStringList{source, file};
}

TEST_F(ReaderTest, EveryVariantReadsWhatGdalReads)
{
    // Blank sizes follow the headers: 70 is 7 by 5 samples of 2 bytes and 140 the same of 4; 10 +
    // 5 * 28 is the skipped bytes and five rows of two 14-byte band rows; 4 + 70 + 6 + 70 is the
    // skip, band 1, the gap and band 2. SOURCE_PLACE gives the centre of the top-left cell: 100 +
    // 0.25 across and 20 + 5 * 0.5 - 0.25 = 22.25 up. The dx and dy grid spans 3.5 across 7
    // columns and 3 across 5 rows, cells of 0.5 by 0.6.
    const Fixture fixtures[] = {
        {"EHdr Int16 with its nodata, projected",
         "i16.bil",
         {translate({"-of", "EHdr", "-ot", "Int16", "-a_nodata", "-9999", "-a_srs", "EPSG:32633"},
                    "i16.bil")}},
        {"EHdr Float32, geographic",
         "f32.bil",
         {translate({"-of", "EHdr", "-ot", "Float32", "-a_srs", "EPSG:4326"}, "f32.bil")}},
        {"EHdr UInt16", "u16.bil", {translate({"-of", "EHdr", "-ot", "UInt16"}, "u16.bil")}},
        {"EHdr Byte", "u8.bil", {translate({"-of", "EHdr", "-ot", "Byte"}, "u8.bil")}},
        {"EHdr Int32", "i32.bil", {translate({"-of", "EHdr", "-ot", "Int32"}, "i32.bil")}},
        {"EHdr UInt32", "u32.bil", {translate({"-of", "EHdr", "-ot", "UInt32"}, "u32.bil")}},
        {"Int16 MSBFIRST under lower-case keys",
         "be16.bil",
         {warpInto("be16.bil")},
         "nrows 5\nncols 7\nnbits 16\npixeltype signedint\nbyteorder MSBFIRST\nnodata -9999\n"
         "ulxmap 100.25\nulymap 22.25\nxdim 0.5\nydim 0.5\n",
         70},
        {"Float32 MSBFIRST",
         "be32.bil",
         {warpInto("be32.bil")},
         "NROWS 5\nNCOLS 7\nNBITS 32\nPIXELTYPE FLOAT\nBYTEORDER MSBFIRST\nNODATA_VALUE "
         "-9999\n" SOURCE_PLACE,
         140},
        {"EHdr two bands, BIL",
         "bands.bil",
         {twoBands, translate({"-of", "EHdr", "-ot", "Int16"}, "bands.bil", "multi.vrt")}},
        {"BIP samples from ENVI under an ESRI header",
         "bip.img",
         {twoBands, translate({"-of", "ENVI", "-ot", "Int16", "-co", "INTERLEAVE=BIP"}, "bip.img",
                              "multi.vrt")},
         {},
         0,
         "NROWS 5\nNCOLS 7\nNBANDS 2\nNBITS 16\nPIXELTYPE SIGNEDINT\nLAYOUT BIP\nBYTEORDER "
         "I\nNODATA "
         "-9999\n" SOURCE_PLACE},
        {"BSQ float samples from ENVI under an ESRI header",
         "bsq.img",
         {twoBands, translate({"-of", "ENVI", "-ot", "Float32", "-co", "INTERLEAVE=BSQ"}, "bsq.img",
                              "multi.vrt")},
         {},
         0,
         "NROWS 5\nNCOLS 7\nNBANDS 2\nNBITS 32\nPIXELTYPE FLOAT\nLAYOUT BSQ\nBYTEORDER I\n"
         "NODATA -9999\n" SOURCE_PLACE},
        {"BIL with skipped bytes",
         "skip.bil",
         {twoBands, warpInto("skip.bil", "multi.vrt")},
         "NROWS 5\nNCOLS 7\nNBANDS 2\nNBITS 16\nPIXELTYPE SIGNEDINT\nLAYOUT BIL\nSKIPBYTES 10\n"
         "BANDROWBYTES 14\nTOTALROWBYTES 28\nBYTEORDER I\nNODATA -9999\n" SOURCE_PLACE,
         10 + 5 * 28},
        {"BSQ with skipped bytes and a band gap",
         "gap.bil",
         {twoBands, warpInto("gap.bil", "multi.vrt")},
         "NROWS 5\nNCOLS 7\nNBANDS 2\nNBITS 16\nPIXELTYPE SIGNEDINT\nLAYOUT BSQ\nSKIPBYTES "
         "4\nBANDGAPBYTES 6\n"
         "BYTEORDER I\nNODATA -9999\n" SOURCE_PLACE,
         4 + 70 + 6 + 70},
        {"GridFloat pair under lower-case keys",
         "grid.flt",
         {translate({"-of", "EHdr", "-ot", "Float32"}, "grid.flt")},
         {},
         0,
         "ncols 7\nnrows 5\nxllcorner 100\nyllcorner 20\ncellsize 0.5\nNODATA_value -9999\n"
         "byteorder LSBFIRST\n"},
        {"ASCII grid of integers, geographic",
         "int.asc",
         {translate({"-of", "AAIGrid", "-ot", "Int16", "-a_srs", "EPSG:4326"}, "int.asc")}},
        {"ASCII grid of decimals",
         "dec.asc",
         {translate({"-of", "AAIGrid", "-ot", "Float32", "-co", "DECIMAL_PRECISION=2"},
                    "dec.asc")}},
        {"ASCII grid with dx and dy",
         "dxdy.asc",
         {translate({"-of", "AAIGrid", "-a_ullr", "100", "23", "103.5", "20"}, "dxdy.asc")}},
        {"ASCII grid typed by hand", "src.asc", {}},
        {"ASCII grid typed by hand with cell centres", "centres.asc", {}},
        {"SRTM tile at three seconds",
         "N57E011.hgt",
         {srtmTile("src.asc", "N57E011.hgt", 11, 57, 1201)}},
        {"SRTM tile at one second, south and west",
         "S12W077.hgt",
         {srtmTile("src.asc", "S12W077.hgt", -77, -12, 3601)}},
    };
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE(f.name);
        if (!f.headerBefore.isEmpty()) {
            write(headerOf(f.file), f.headerBefore);
            write(f.file, QByteArray(f.blankBytes, '\0'));
        }
        for (const QStringList &command : f.commands)
            run(command);
        if (!f.headerAfter.isEmpty()) write(headerOf(f.file), f.headerAfter);
        // GDAL reads the file as it now stands, after any header was replaced, and that reading is
        // what the program must match.
        const GdalView g = gdalView(f.file);
        ASSERT_GT(g.width * g.height, 0);

        // Cleared for each fixture, so the questions and errors of the one before do not count.
        asked.clear();
        errors.clear();
        const QImage preview = open(f.file);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        const bool tile = QString(f.file).endsWith(".hgt");
        // Only the headerless SRTM tiles ask their layout, once, pre-set to true, GDAL's width and
        // height, and kLowest; self-describing files never ask.
        if (tile)
            EXPECT_EQ(asked, (std::vector<Layout>{{true, g.width, g.height, kLowest}}));
        else
            EXPECT_TRUE(asked.empty());
        ASSERT_EQ(BILWidth, g.width);
        ASSERT_EQ(BILHeight, g.height);
        EXPECT_EQ(preview.size(), QSize(g.width, g.height));
        // Files stored as they are keep their own missing value, or -500 when GDAL reports none;
        // every other file marks missing samples with kLowest.
        const int32_t noData = g.storedAsIs ? int32_t(g.noData.value_or(-500)) : kLowest;
        EXPECT_EQ(BILNoData, noData);

        const std::vector<int16_t> raw = expectedRaw(g);
        // The working samples in BILData hold 0 where BILRaw holds the missing value.
        std::vector<int16_t> working(raw);
        for (int16_t &h : working)
            h = h == noData ? int16_t(0) : h;
        EXPECT_TRUE(sameSamples(BILRaw, raw));
        EXPECT_TRUE(sameSamples(BILData, working));

        // A georeference is loaded exactly when GDAL finds one, and where it does, each edge and
        // cell size must agree within expectNear's tolerance.
        ASSERT_EQ(BILGeoRef.has_value(), g.geo.has_value());
        if (g.geo) {
            expectNear(BILGeoRef->left, g.geo->left, "left");
            expectNear(BILGeoRef->top, g.geo->top, "top");
            expectNear(BILGeoRef->cellWidth, g.geo->cellWidth, "cell width");
            expectNear(BILGeoRef->cellHeight, g.geo->cellHeight, "cell height");
            EXPECT_EQ(BILGeoRef->geographic, g.geo->geographic);
        }
    }
}

// Hostile files: each is refused with a message naming what is wrong, and the
// grid loaded before stays loaded.
TEST_F(ReaderTest, WhatCannotBeReadIsRefusedAndTheGridBeforeStays)
{
    // The grid every case starts from, with a missing value and a geographic georeference, so that
    // a change to either would show.
    run(translate({"-of", "EHdr", "-ot", "Int16", "-a_nodata", "-9999", "-a_srs", "EPSG:4326"},
                  "good.bil"));
    // 7 by 5 Int16 samples, 70 bytes, placed beside each lying header.
    run(translate({"-of", "EHdr", "-ot", "Int16"}, "int16.bil")); // samples for the lying headers
    const QByteArray int16Samples = read("int16.bil");
    const QByteArray asciiStart = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    const struct
    {
        const char *name;
        const char *file;
        QByteArray text; // the header beside the 16-bit samples, or the ASCII grid
        // For shown refusals, the whole and only error; otherwise a part of the exception's text.
        const char *message;
        bool shown = false;      // a refusal through BILShowError rather than an error
        bool keepsLayout = true; // a refused 16-bit header keeps the header's layout, as ever
    } cases[] = {
        {"header says 32 bits of 16-bit samples", "lie.bil",
         "NROWS 5\nNCOLS 7\nNBITS 32\nPIXELTYPE SIGNEDINT\n", "is too short"},
        {"12-bit samples", "b12.bil", "NROWS 5\nNCOLS 7\nNBITS 12\n", "NBITS 12"},
        {"complex samples", "cx.bil", "NROWS 5\nNCOLS 7\nNBITS 32\nPIXELTYPE COMPLEX\n",
         "PIXELTYPE COMPLEX"},
        {"16-bit floats", "f16.bil", "NROWS 5\nNCOLS 7\nNBITS 16\nPIXELTYPE FLOAT\n",
         "PIXELTYPE FLOAT"},
        {"unknown layout", "xyz.bil", "NROWS 5\nNCOLS 7\nLAYOUT XYZ\n", "LAYOUT XYZ"},
        {"rows shorter than their samples", "rows.bil", "NROWS 5\nNCOLS 7\nTOTALROWBYTES 10\n",
         "TOTALROWBYTES 10"},
        {"band rows shorter than their samples", "brows.bil",
         "NROWS 5\nNCOLS 7\nNBANDS 2\nBANDROWBYTES 13\n", "BANDROWBYTES 13"},
        {"no band", "none.bil", "NROWS 5\nNCOLS 7\nNBANDS 0\n", "NBANDS 0"},
        {"a GridFloat header over 16-bit samples", "short.flt",
         "ncols 7\nnrows 5\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n",
         "is too short"},
        {"float grid over the capacity", "huge.flt", "ncols 10800\nnrows 4801\n",
         "This file is too big.", true, false},
        {"ASCII grid with too few values", "few.asc", asciiStart + "1 2 3\n4 5\n",
         "line 7 ends the values"},
        {"ASCII grid with a word for a value", "word.asc", asciiStart + "1 2 3\n4 x5 6\n",
         "line 7 holds \"x5\", which is not a number"},
        {"ASCII grid with an over-long number", "long.asc",
         asciiStart + "1 2 3\n\n4 5 " + QByteArray(100, '7') + "\n", "line 8 holds \"77777"},
        {"ASCII grid of fractional columns", "frac.asc", "ncols 2.5\nnrows 2\n1 2 3 4 5\n",
         "NCOLS 2.5"},
        {"ASCII grid whose origin is no number", "nan.asc",
         "ncols 3\nnrows 2\nxllcorner 0\nyllcorner nan\ncellsize 1\n1 2 3\n4 5 6\n",
         "gives a top edge of nan, which places the grid nowhere"},
        {"ASCII grid of endless cells", "inf.asc",
         "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize inf\n1 2 3\n4 5 6\n",
         "gives cells as wide as inf"},
        {"ASCII grid of cells of no size", "zero.asc",
         QByteArray(asciiStart).replace("cellsize 1", "cellsize 0") + "1 2 3\n4 5 6\n",
         "gives cells as wide as 0"},
        {"header of cells of negative width", "neg.bil",
         "NROWS 5\nNCOLS 7\nULXMAP 0\nULYMAP 0\nXDIM -1\nYDIM 1\n", "gives cells as wide as -1"},
        {"header of cells of no height", "flat.bil",
         "NROWS 5\nNCOLS 7\nULXMAP 0\nULYMAP 0\nXDIM 1\nYDIM 0\n", "gives cells as high as 0"},
        {"header of cells so high that the rows end beyond any number", "tall.bil",
         "NROWS 5\nNCOLS 7\nULXMAP 600000\nULYMAP 5300000\nXDIM 30\nYDIM 8.9e307\n",
         "gives a bottom edge of -inf, which places the grid nowhere"},
        {"SRTM name beyond the pole", "N95E011.hgt", "NROWS 5\nNCOLS 7\n",
         "places it at N95 E011, which is on no map"},
        {"SRTM name beyond the antimeridian", "s10w200.hgt", "NROWS 5\nNCOLS 7\n", "S10 W200"},
        {"SRTM tile reaching beyond the pole", "N90E011.hgt", "NROWS 5\nNCOLS 7\n",
         "gives a northernmost latitude of 91, which places the grid nowhere: latitudes lie from "
         "-90 to 90."},
        {"ASCII grid over the capacity", "big.asc",
         "NCOLS 10800\nNROWS 4801\nXLLCORNER 0\nYLLCORNER 0\nCELLSIZE 1\n1 2 3\n",
         "This file is too big.", true},
    };

    open("good.bil");
    ASSERT_TRUE(errors.isEmpty());
    // The state every refusal must leave alone: the layout, the georeference and the 35 samples,
    // raw and working.
    const Layout before = layout();
    const std::optional<bil::GeoReference> geoBefore = BILGeoRef;
    const std::vector<int16_t> raw(BILRaw, BILRaw + 35), working(BILData, BILData + 35);
    ASSERT_TRUE(geoBefore.has_value());

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reloaded each time, so every case starts from the same grid whatever the case before
        // left.
        open("good.bil");
        const bool ascii = QString(c.file).endsWith(".asc");
        // An ASCII case is its own text; any other case uses its text as the header beside the
        // 16-bit samples.
        write(ascii ? c.file : headerOf(c.file), c.text);
        if (!ascii) write(c.file, int16Samples);
        errors.clear();
        QString failure;
        QImage preview;
        // A refusal comes either as a bil::Error or as a shown error, and either way no preview is
        // made.
        try {
            preview = open(c.file);
        } catch (const bil::Error &e) {
            failure = e.what();
            // The native path without its four-character extension, so the check holds whether the
            // message names the sample file or its header.
            EXPECT_TRUE(failure.contains(QDir::toNativeSeparators(path(c.file)).chopped(4)))
                << e.what();
        }
        EXPECT_TRUE(preview.isNull());
        if (c.shown) {
            EXPECT_EQ(errors, QStringList{c.message}) << failure.toStdString();
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
            EXPECT_TRUE(failure.contains(c.message)) << failure.toStdString();
        }
        // huge.flt alone is exempt, and its layout may change.
        if (c.keepsLayout) {
            EXPECT_EQ(layout(), before);
        }
        // The georeference and both sample buffers of good.bil must survive every refusal.
        EXPECT_EQ(BILGeoRef, geoBefore);
        EXPECT_EQ(std::vector<int16_t>(BILRaw, BILRaw + 35), raw);
        EXPECT_EQ(std::vector<int16_t>(BILData, BILData + 35), working);
    }
}

// Heights no ground has (infinite, or beyond a million metres either way)
// are missing in every reader of floats, with one warning naming the file.
TEST_F(ReaderTest, HeightsNoGroundHasAreReadAsMissingWithAWarning)
{
    // Python's GDAL bindings write one 4 by 2 array as GeoTIFFs of 32-bit and 64-bit floats and as
    // an EHdr file. 3e38 still fits a 32-bit float, so it is finite yet beyond ground; with the
    // infinities and 1000001 that makes five bad heights, while -1e6 is kept.
    run({"/usr/bin/python3", "-c",
         "from osgeo import gdal\nimport numpy\n"
         "a = numpy.array([[1, 3e38, -3e38, 2], [float('inf'), -1e6, 1000001, -float('inf')]])\n"
         "for driver, name, kind in [('GTiff', 'f32.tif', gdal.GDT_Float32),\n"
         "                           ('GTiff', 'f64.tif', gdal.GDT_Float64),\n"
         "                           ('EHdr', 'f32.bil', gdal.GDT_Float32)]:\n"
         "    d = gdal.GetDriverByName(driver).Create(name, 4, 2, 1, kind)\n"
         "    d.GetRasterBand(1).WriteArray(a)\n"
         "    d = None\n"});
    // The same eight values typed as an ASCII grid.
    write("f.asc", "ncols 4\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                   "1 3e38 -3e38 2\ninf -1e6 1000001 -inf\n");
    // -1e6 is the edge of what ground may be, kept and clamped to whole metres.
    const std::vector<int16_t> expected{1, kLowest, kLowest, 2, kLowest, -32767, kLowest, kLowest};
    for (const char *name : {"f32.tif", "f64.tif", "f32.bil", "f.asc"}) {
        SCOPED_TRACE(name);
        errors.clear();
        open(name);
        ASSERT_EQ(BILWidth * BILHeight, int(expected.size()));
        EXPECT_EQ(std::vector<int16_t>(BILRaw, BILRaw + expected.size()), expected);
        // One warning per file, with the count and the native path.
        EXPECT_EQ(errors, QStringList{QStringLiteral("\"%1\" holds 5 heights that no ground has "
                                                     "(infinite, or beyond 1000000 m either way): "
                                                     "they are read as missing.")
                                          .arg(QDir::toNativeSeparators(path(name)))});
    }
}

// Whole metres of 64-bit samples are rounded from the doubles themselves: a
// height just short of a half metre narrows onto the half as a float.
TEST_F(ReaderTest, DoublesJustShortOfAHalfRoundToTheirOwnSide)
{
    // 0.49999999999999994 is the double just below 0.5 and becomes 0.5 as a float, which would
    // round to 1 instead of 0; 2.4999999999999996 would likewise go to 3 instead of 2. The others
    // check plain halves, such as -2.5 to -3, and values well away from them.
    const double values[] = {0.49999999999999994, -0.49999999999999994, 2.4999999999999996,
                             -1.5000000000000002, 0.5, -2.5, 100.49999999, 7.0};
    QStringList literals;
    for (const double v : values)
        literals << QString::number(v, 'g', 17);
    // reshape(2, 4) lays the eight values out as two rows of four, in the order listed.
    run({"/usr/bin/python3", "-c",
         QStringLiteral("from osgeo import gdal\nimport numpy\n"
                        "d = gdal.GetDriverByName('GTiff').Create('f64.tif', 4, 2, 1, "
                        "gdal.GDT_Float64)\n"
                        "d.GetRasterBand(1).WriteArray(numpy.array([%1]).reshape(2, 4))\n")
             .arg(literals.join(u','))});
    open("f64.tif");
    ASSERT_EQ(BILWidth * BILHeight, int(std::size(values)));
    // The expected whole metres are rounded from the doubles as written, not from floats.
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(BILRaw[i], int16_t(std::round(values[i]))) << QString::number(values[i], 'g', 17).toStdString();
}

// The same fixtures loaded as grid values, through the loader alone: one of
// each reader, each as GDAL reads it.
TEST_F(ReaderTest, EachReaderLoadsAGridValueAsGdalReadsIt)
{
    // Loaded by bil::loadGrid with its own callbacks, not through OpenBILFile and the globals.
    const struct
    {
        const char *file;
        QStringList command; // none: the source as typed
    } cases[] = {
        {"i16.bil",
         translate({"-of", "EHdr", "-ot", "Int16", "-a_nodata", "-9999", "-a_srs", "EPSG:32633"},
                   "i16.bil")},
        {"f32.bil", translate({"-of", "EHdr", "-ot", "Float32", "-a_srs", "EPSG:4326"}, "f32.bil")},
        {"u32.bil", translate({"-of", "EHdr", "-ot", "UInt32"}, "u32.bil")},
        {"grid.flt", translate({"-of", "EHdr", "-ot", "Float32"}, "grid.flt")},
        {"int.asc",
         translate({"-of", "AAIGrid", "-ot", "Int16", "-a_srs", "EPSG:4326"}, "int.asc")},
        {"src.asc", {}},
        {"centres.asc", {}},
        {"N57E011.hgt", srtmTile("src.asc", "N57E011.hgt", 11, 57, 1201)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.command.isEmpty()) run(c.command);
        // GDAL's GridFloat header, which the program reads as it is.
        if (QString(c.file).endsWith(".flt"))
            write(headerOf(c.file), "ncols 7\nnrows 5\nxllcorner 100\nyllcorner 20\ncellsize 0.5\n"
                                    "NODATA_value -9999\nbyteorder LSBFIRST\n");
        int asked = 0;
        bil::LoadCallbacks callbacks;
        // Counts each layout question and accepts it; the comma makes the lambda return true.
        callbacks.askLayout = [&](const QString &, bil::GridLayout &) { return ++asked, true; };
        const std::optional<bil::Grid> grid = bil::loadGrid(path(c.file), callbacks);
        ASSERT_TRUE(grid);
        // Only the SRTM tile asks.
        EXPECT_EQ(asked, QString(c.file).endsWith(".hgt") ? 1 : 0);
        expectGdalsGrid(*grid, c.file, dir.path());
    }
}

} // namespace
