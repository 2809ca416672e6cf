/*
 * Tests reading BIL headers and loading sample files through the BILTest fixture's globals.
 * ReadBILHeader fills the layout from a .hdr file beside the samples. OpenBILFile then does one of
 * four things: it loads a grid and returns its preview, asks for a layout through BILAskLayout,
 * shows a refusal in errors, or throws bil::Error. A failed, refused or cancelled open must leave
 * the grid held before it untouched. Later tests feed random bytes to the header and colour-table
 * readers, and check that file names with percent signs reach messages verbatim. The last test
 * runs a load and an export in a child process with capped address space to check the
 * out-of-memory messages.
 */
#include "elevation/uFMXBILUtils.h"

#include "tests/support/bilTest.h"
#include "tests/support/fileBytes.h"
#include "tests/support/gridFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

class HeaderTest : public BILTest
{
protected:
    // Writes the header text as tile.hdr, reads it for tile.bil, and returns the layout it
    // produced.
    Layout read(const QByteArray &header)
    {
        writeFile(path("tile.hdr"), header);
        ReadBILHeader(path("tile.bil"));
        return layout();
    }
};

// Fields a header leaves out fall back to little-endian, width and height 0, and missing flag
// -500.
TEST_F(HeaderTest, ReadsBothKeySets)
{
    const struct
    {
        const char *name;
        QByteArray text;
        Layout expected;
    } cases[] = {
        {"ESRI keywords",
         "NROWS 6000\nNCOLS 4800\nNODATA -9999\nBYTEORDER M\n",
         {true, 4800, 6000, -9999}},
        {"ESRI little-endian", "NROWS 2\nNCOLS 3\nBYTEORDER I\n", {false, 3, 2, -500}},
        {"GDAL pads keywords to a column",
         "BYTEORDER      I\nLAYOUT         BIL\nNROWS          4800\n"
         "NCOLS          10800\nNBANDS         1\nNBITS          16\n"
         "NODATA         -32768\n",
         {false, 10800, 4800, -32768}},
        {"tabs between keyword and value",
         "NROWS\t6000\nNCOLS\t\t4800\nBYTEORDER\tI\n",
         {false, 4800, 6000, -500}},
        {"key = value form",
         "number_of_rows = 4800\nnumber_of_columns = 10800\nelev_m_missing_flag = -500\n"
         "data_byte_order = little_endian\n",
         {false, 10800, 4800, -500}},
        {"key = value big-endian",
         "data_byte_order = big_endian\nnumber_of_columns=7\n",
         {true, 7, 0, -500}},
        {"NODATA_VALUE is the missing flag", "NCOLS 2\nNODATA_VALUE -9999\n", {false, 2, 0, -9999}},
        {"other byte orders are big-endian", "NCOLS 2\nBYTEORDER MI\n", {true, 2, 0, -500}},
        {"a later line overrides",
         "NCOLS 2\nNCOLS 5\nBYTEORDER I\nBYTEORDER M\n",
         {true, 5, 0, -500}},
        {"the first key decides the line", "NROWS NCOLS 7\n", {false, 0, 0, -500}},
        {"hexadecimal values", "NCOLS $10\nNROWS 0x20\n", {false, 16, 32, -500}},
        {"CR line ends", "NCOLS 3\rNROWS 4\r\nNODATA 1", {false, 3, 4, 1}},
        {"unknown lines are ignored",
         "ULXMAP 139.0\nXDIM 0.00083\nNBITS 8\nSKIPBYTES 100\nNCOLS 3\n",
         {false, 3, 0, -500}},
        {"an empty header", "", {false, 0, 0, -500}},
    };
    // Each case is read in turn, so the expected defaults also show that a read keeps nothing from
    // the case before it.
    for (const auto &c : cases)
        EXPECT_EQ(read(c.text), c.expected) << c.name;
}

// The header is found by swapping the last extension for .hdr, or by adding .hdr when there is
// none. A missing header resets the layout to the defaults rather than keeping width 8 from the
// read before.
TEST_F(HeaderTest, IsFoundBesideTheSampleFile)
{
    writeFile(path("a.b.hdr"), "NCOLS 9\n");
    ReadBILHeader(path("a.b.bil"));
    EXPECT_EQ(BILWidth, 9);
    writeFile(path("noext.hdr"), "NCOLS 8\n");
    ReadBILHeader(path("noext"));
    EXPECT_EQ(BILWidth, 8);
    ReadBILHeader(path("missing.bil"));
    EXPECT_EQ(layout(), (Layout{false, 0, 0, -500}));
}

// ==================================================================== loading

class LoadTest : public BILTest
{
protected:
    // Writes name with the samples and, when given, a header beside it.
    QString make(const QString &name, const std::vector<int16_t> &samples, bool bigEndian,
                 const std::optional<QByteArray> &header = std::nullopt)
    {
        writeBil(path(name), samples, bigEndian, header);
        return path(name);
    }
    QImage open(const QString &file)
    {
        QImage preview;
        OpenBILFile(file, preview);
        return preview;
    }
    // Answers the layout dialog: records what it was pre-set to and sets the given layout.
    void answer(std::optional<Layout> reply)
    {
        BILAskLayout = [this, reply] {
            asked.push_back(layout());
            const Layout l = reply.value_or(Layout{false, -1, 0, kLowest});
            BILBigEndian = l.bigEndian;
            BILWidth = l.width;
            BILHeight = l.height;
            BILNoData = l.noData;
        };
    }
    // The layouts the dialog was opened with, one entry for each time it was asked.
    std::vector<Layout> asked;
};

TEST_F(LoadTest, ReadsABILWithHeaderAndRendersThePreview)
{
    // The -9999 sample is missing: BILRaw keeps it as read, while BILData and the preview hold 0
    // in its place.
    const std::vector<int16_t> samples = {1, -9999, 3, kHighest, kLowest, 6};
    for (bool big : {false, true}) {
        const QString file =
            make("grid.bil", samples, big,
                 QByteArray("NROWS 2\nNCOLS 3\nNODATA -9999\nBYTEORDER ") + (big ? "M" : "I"));
        const QImage preview = open(file);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(layout(), (Layout{big, 3, 2, -9999}));
        EXPECT_EQ(std::vector<int16_t>(BILRaw, BILRaw + 6), samples);
        EXPECT_EQ(data(6), (std::vector<int16_t>{1, 0, 3, kHighest, kLowest, 6}));
        ASSERT_EQ(preview.size(), QSize(3, 2));
        EXPECT_EQ(preview.pixel(1, 0), BILColorOf(0));
        EXPECT_EQ(preview.pixel(0, 1), BILColorOf(kHighest));
        EXPECT_EQ(BILCaption(), "RELIEVA - grid.bil");
    }
}

TEST_F(LoadTest, HeaderWithoutMissingFlagTreatsMinus500AsMissing)
{
    // With no NODATA line, -500 is the missing flag and becomes 0.
    open(make("grid.bil", {-500, 7}, false, "NCOLS 2\nNROWS 1\nBYTEORDER I\n"));
    EXPECT_EQ(data(2), (std::vector<int16_t>{0, 7}));
}

TEST_F(LoadTest, HeaderlessFilesAskForTheirLayoutPreSetByExtension)
{
    // Every dialog is answered with a 2 by 2 big-endian grid. So only the first four of the five
    // samples are read, and the kLowest sample, now the missing flag, turns into 0.
    answer(Layout{true, 2, 2, kLowest});
    const struct
    {
        const char *name;
        Layout preset;
    } cases[] = {
        {"N35E139.hgt", {true, 1201, 1201, kLowest}}, {"tile.HGT", {true, 1201, 1201, kLowest}},
        {"tile.bin", {false, 10800, 4800, kLowest}},  {"tile.dat", {false, 10800, 4800, kLowest}},
        {"tile", {false, 10800, 4800, kLowest}},
    };
    for (const auto &c : cases) {
        asked.clear();
        // Five samples: no square tile's length.
        const QImage preview = open(make(c.name, {1, 2, 3, kLowest, 9}, true));
        ASSERT_EQ(asked.size(), 1u) << c.name;
        EXPECT_EQ(asked[0], c.preset) << c.name;
        EXPECT_EQ(data(4), (std::vector<int16_t>{1, 2, 3, 0})) << c.name;
        EXPECT_EQ(preview.size(), QSize(2, 2));
    }

    // A header without columns is no header: its values give way to the defaults.
    asked.clear();
    open(make("rows.bil", {1, 2, 3, 4}, true, "NROWS 2\nNODATA 5\nBYTEORDER I\n"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (Layout{false, 10800, 4800, kLowest}));
}

TEST_F(LoadTest, AnHgtTileOfFullSizeIsReadAndSwapped)
{
    answer(std::nullopt);
    // This replaces answer's dialog with one that changes nothing, so the .hgt preset of 1201 by
    // 1201 big-endian is accepted.
    BILAskLayout = [] {}; // OK at once
    std::vector<int16_t> samples(1201 * 1201);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i % 9000 - 500);
    samples[5] = kLowest;
    const QImage preview = open(make("N35E139.hgt", samples, true));
    // 1201 times 1201 samples of 2 bytes each is 2884802 bytes.
    EXPECT_EQ(QFileInfo(path("N35E139.hgt")).size(), 2884802);
    EXPECT_EQ(preview.size(), QSize(1201, 1201));
    // The last sample matches, so the whole big-endian tile was read and byte-swapped.
    EXPECT_EQ(BILRaw[1201 * 1201 - 1], samples.back());
    EXPECT_EQ(BILRaw[5], kLowest);
    EXPECT_EQ(BILData[5], 0);
}

TEST_F(LoadTest, CancelledAndRefusedLoadsKeepTheGrid)
{
    // The grid held: samples, layout, georeference and name stay as they were.
    open(make("held.bil", {11, 12}, true,
              "NCOLS 2\nNROWS 1\nBYTEORDER M\nNODATA 7\nULXMAP 10\nULYMAP 50\n"
              "XDIM 0.5\nYDIM 0.5\n"));
    const Layout held = layout();
    // The georeference read from this header must survive every failed open below.
    const std::optional<bil::GeoReference> geo = BILGeoRef;
    ASSERT_EQ(held, (Layout{true, 2, 1, 7}));
    ASSERT_TRUE(geo.has_value());
    const auto unchanged = [&](const char *what) {
        EXPECT_EQ(BILRaw[0], 11) << what;
        EXPECT_EQ(BILData[1], 12) << what;
        EXPECT_EQ(layout(), held) << what;
        EXPECT_EQ(BILGeoRef, geo) << what;
        EXPECT_EQ(BILCaption(), "RELIEVA - held.bil") << what;
    };

    answer(std::nullopt); // Cancel
    // A headerless .bin opens the dialog, which cancels: no preview and no message.
    QImage preview = open(make("tile.bin", {1, 2}, false));
    EXPECT_TRUE(preview.isNull());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(errors.isEmpty());
    unchanged("cancel");

    BILAskLayout = nullptr; // no dialog installed acts as a cancel
    EXPECT_TRUE(open(make("tile.bin", {1, 2}, false)).isNull());
    unchanged("no dialog");

    asked.clear();
    // Columns of -1 behave like a cancel: no message, and the grid is kept.
    open(make("minus.bil", {1, 2}, false, "NCOLS -1\nNROWS 1\n"));
    EXPECT_TRUE(errors.isEmpty());
    unchanged("columns -1");

    // Zero or negative sizes and a row count that is not a number are "not correct". 7200 by 7200
    // and 10800 by 4800 both hold 51840000 samples, so one more row or column is too big. So are
    // products that overflow 32 bits, such as 65536 squared, which wraps to 0.
    const struct
    {
        const char *header;
        const char *message;
    } refusals[] = {
        {"NCOLS 2\n", "Width or Height is not correct."},
        {"NCOLS -2\nNROWS 1\n", "Width or Height is not correct."},
        {"NCOLS\t2\nNROWS x\n", "Width or Height is not correct."},
        {"NCOLS 7201\nNROWS 7200\n", "This file is too big."},
        {"NCOLS 10800\nNROWS 4801\n", "This file is too big."},
        {"NCOLS 2147483647\nNROWS 2147483647\n", "This file is too big."},
        {"NCOLS 65536\nNROWS 65536\n", "This file is too big."},
        {"NCOLS -65536\nNROWS -65536\n", "Width or Height is not correct."},
    };
    for (const auto &r : refusals) {
        errors.clear();
        preview = open(make("refused.bil", {1, 2}, false, QByteArray(r.header)));
        EXPECT_EQ(errors, QStringList{r.message}) << r.header;
        EXPECT_TRUE(preview.isNull());
        unchanged(r.header);
    }
}

TEST_F(LoadTest, TheLargestGridsLoadInEveryShape)
{
    // One zero-filled file of BILCapacity samples, with 1234 as its last little-endian sample,
    // serves both headers.
    QByteArray bytes(qsizetype(BILCapacity) * 2, '\0');
    qToLittleEndian<uint16_t>(1234, bytes.data() + bytes.size() - 2);
    writeFile(path("full.bil"), bytes);
    // Frees the buffer before the large loads.
    bytes.clear();
    for (const char *shape : {"NCOLS 7200\nNROWS 7200\n", "NCOLS 10800\nNROWS 4800\n"}) {
        writeFile(path("full.hdr"), QByteArray(shape) + "BYTEORDER I\n");
        // A preview of 4 bytes per cell covering BILCapacity cells shows that each shape fills the
        // capacity exactly.
        EXPECT_EQ(open(path("full.bil")).sizeInBytes(), qsizetype(BILCapacity) * 4) << shape;
        EXPECT_EQ(BILData[BILCapacity - 1], 1234);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LoadTest, ASmallGridAfterALargeOneLeavesTheRestAlone)
{
    // A 4 by 4 grid of 99 is held first.
    setGrid(4, 4, std::vector<int16_t>(16, 99));
    open(make("small.bil", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false,
              "NCOLS 3\nNROWS 3\nBYTEORDER I\n"));
    EXPECT_EQ(BILRaw[8], 9);
    EXPECT_EQ(BILRaw[9], 99); // extra bytes in the file are not read
    // Cells beyond the new 3 by 3 grid are not cleared either.
    EXPECT_EQ(BILData[15], 99);
}

TEST_F(LoadTest, ATruncatedOrMissingSampleFileFailsAndKeepsThePreviousGrid)
{
    open(make("good.bil", {1, 2, 3, 4}, false, "NCOLS 2\nNROWS 2\nBYTEORDER I\nNODATA 3\n"));
    const Layout good = layout();

    // 2 by 2 samples need 8 bytes but the file holds 6. The error must name the file and both
    // counts.
    const QString shortFile = make("short.bil", {5, 6, 7}, false, "NCOLS 2\nNROWS 2\n");
    try {
        open(shortFile);
        FAIL() << "a short file must fail";
    } catch (const bil::Error &e) {
        const QString text = e.what();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(shortFile))) << e.what();
        EXPECT_TRUE(text.contains("8 bytes")) << e.what();
        EXPECT_TRUE(text.contains("holds 6")) << e.what();
    }
    EXPECT_EQ(layout(), good);
    EXPECT_EQ(std::vector<int16_t>(BILRaw, BILRaw + 4), (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(BILCaption(), "RELIEVA - good.bil");

    writeFile(path("gone.hdr"), "NCOLS 1\nNROWS 1\n");
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees a bil::Error.
    EXPECT_THROW(
        {
            try {
                open(path("gone.bil"));
            } catch (const bil::Error &e) {
                EXPECT_TRUE(QString(e.what()).contains("gone.bil")) << e.what();
                throw;
            }
        },
        bil::Error);
    EXPECT_EQ(layout(), good);

    // A later save exports what the window still shows.
    ExportBIL(path("after.png"), 0, 0, 0, 2, 2);
    const QImage texture = decode(path("after.-tx.png"));
    ASSERT_EQ(texture.size(), QSize(2, 2));
    EXPECT_EQ(texture.pixel(0, 1), BILColorOf(0)); // the missing 3
    EXPECT_EQ(texture.pixel(1, 1), BILColorOf(4));
}

TEST_F(LoadTest, CaptionNamesTheFileOfTheGridHeld)
{
    // Before any file is loaded, the caption is the bare name.
    EXPECT_EQ(BILCaption(), "RELIEVA");
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub/dir"));
    const QString tile = make("sub/dir/tile.bil", {1, 2}, false);
    answer(std::nullopt); // a cancelled open names nothing
    open(tile);
    EXPECT_EQ(BILCaption(), "RELIEVA");
    answer(Layout{false, 2, 1, kLowest});
    open(tile);
    // The caption names the file alone, while BILFileName keeps its full path.
    EXPECT_EQ(BILCaption(), "RELIEVA - tile.bil");
    EXPECT_EQ(BILFileName, tile);
}

// Hostile inputs: each fails with a clear message or a clean refusal, never a crash.
TEST_F(LoadTest, MalformedInputsFailCleanly)
{
    // The dialog accepts whatever it was pre-set to, so headerless cases go on to read samples.
    // The garbage header below is given its length, 20, so its embedded zero byte does not end it.
    BILAskLayout = [] {};
    const struct
    {
        const char *name;
        QByteArray header;
        int sampleBytes;
        const char *message; // shown as a refusal, or else thrown
    } cases[] = {
        {"header promises more rows than the file has", "NCOLS 100\nNROWS 100\n", 19998,
         "is too short"},
        {"odd byte count", "NCOLS 3\nNROWS 1\n", 5, "is too short"},
        {"empty sample file", "NCOLS 1\nNROWS 1\n", 0, "is too short"},
        {"dimensions near 2^31", "NCOLS 2147483647\nNROWS 2\n", 4, "This file is too big."},
        {"product wraps to a small number in 32 bits", "NCOLS 65537\nNROWS 65537\n", 4,
         "This file is too big."},
        {"negative rows", "NCOLS 4\nNROWS -4\n", 4, "Width or Height is not correct."},
        {"binary garbage columns fall back to the defaults",
         QByteArray("NCOLS \x01\xff\x00 7\nNROWS 1\n", 20), 4, "is too short"},
        {"missing rows", "NCOLS 2\nROWS 2\n", 4, "Width or Height is not correct."},
    };
    // Worked cases: 100 by 100 needs 20000 bytes against 19998, and 3 samples need 6 against 5.
    // Garbage after NCOLS leaves no columns, so the 10800 by 4800 preset is accepted and 4 bytes
    // are too short. 65537 squared is 4295098369, which wraps to 131073 in 32 bits. ROWS is not a
    // key, so the height stays 0.
    for (const auto &c : cases) {
        errors.clear();
        writeFile(path("bad.bil"), QByteArray(c.sampleBytes, '\x01'));
        writeFile(path("bad.hdr"), c.header);
        QString failure;
        try {
            EXPECT_TRUE(open(path("bad.bil")).isNull()) << c.name;
        } catch (const bil::Error &e) {
            failure = e.what();
        }
        // A refusal arrives through errors and a failure as an exception; either way the text must
        // hold the expected words.
        if (!errors.isEmpty()) failure = errors.join(' ');
        EXPECT_TRUE(failure.contains(c.message)) << c.name << ": " << failure.toStdString();
    }

    // Random bytes as header and colour table: each round ends in a clean load,
    // a foreseen refusal, a cancel or an error naming the file, never in anything else.
    QRandomGenerator random(testSeed());
    SCOPED_TRACE(testing::Message() << "seed " << testSeed());
    const QString cwd = QDir::currentPath();
    // LoadColorTable below reads RELIEVA.txt from the current directory, so the test moves into
    // the temporary one holding the junk table and returns at the end.
    QDir::setCurrent(dir.path());
    const QString table = QDir::toNativeSeparators(path("RELIEVA.txt"));
    const QStringList refusals = {"Width or Height is not correct.", "This file is too big."};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QByteArray junk(int(random.bounded(200)), Qt::Uninitialized);
        for (char &c : junk)
            c = char(random.bounded(256));
        // Odd rounds put a real key first: rounds 1, 5, 9 get NCOLS and rounds 3, 7, 11 get NROWS,
        // so the value parser sees junk too.
        if (round % 2) junk.prepend(round % 4 == 1 ? "NCOLS " : "NROWS ");
        writeFile(path("bad.hdr"), junk);
        writeFile(path("RELIEVA.txt"), junk);

        LoadColorTable();
        // A table read without complaint must leave every colour fully opaque, with top byte 0xFF.
        // Otherwise the problem text must name the table's path.
        if (BILColorTableProblem.isEmpty())
            EXPECT_TRUE(std::all_of(std::begin(BILColors), std::end(BILColors),
                                    [](TAlphaColor c) { return c >> 24 == 0xFF; }));
        else
            EXPECT_TRUE(BILColorTableProblem.contains(table)) << BILColorTableProblem.toStdString();
        BILColorTableProblem.clear();

        errors.clear();
        QImage preview;
        QString failure;
        try {
            OpenBILFile(path("bad.bil"), preview);
        } catch (const bil::Error &e) {
            failure = e.what();
        }
        // Exactly one of four outcomes is allowed: a thrown error naming bad.bil or bad.hdr with
        // no refusal, one known refusal, a silent null preview, or a preview of the loaded size.
        if (!failure.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_TRUE(failure.contains(QDir::toNativeSeparators(path("bad."))))
                << failure.toStdString();
        } else if (!errors.isEmpty()) {
            EXPECT_EQ(errors.size(), 1);
            EXPECT_TRUE(refusals.contains(errors.constFirst())) << errors.join(' ').toStdString();
        } else if (preview.isNull()) {
            EXPECT_EQ(BILWidth, 0) << "only a cancel hands back no preview silently";
        } else {
            EXPECT_EQ(preview.size(), QSize(BILWidth, BILHeight));
        }
    }
    QDir::setCurrent(cwd);
}

// A file name is user text: "%1" or "%%" in it must reach the message as typed.
TEST_F(LoadTest, MessagesNameFilesWithPercentSignsExactly)
{
    for (const QString name : {"tile%1", "tile%2", "tile%%", "a%1b%2%3"}) {
        SCOPED_TRACE(name.toStdString());
        // Returns the message of a thrown bil::Error, or an empty string when work does not throw.
        const auto thrown = [](const std::function<void()> &work) {
            try {
                work();
            } catch (const bil::Error &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        const auto native = [&](const QString &suffix) {
            return QDir::toNativeSeparators(path(name + suffix));
        };

        const QString shortFile = make(name + ".bil", {1, 2, 3}, false, "NCOLS 2\nNROWS 2\n");
        // The file name appears in quotes in the message, followed by the reason.
        EXPECT_TRUE(thrown([&] { open(shortFile); }).contains(native(".bil") + "\" is too short"));
        QFile::remove(shortFile);
        // With the sample file removed, the quoted name is followed by a colon and the reason.
        EXPECT_TRUE(thrown([&] { open(shortFile); }).contains(native(".bil") + "\": "));

        open(make("good.bil", {1, 2, 3, 4}, false, "NCOLS 2\nNROWS 2\n"));
        EXPECT_TRUE(thrown([&] {
                        ExportBIL(path(name + ".tif"), 0, 0, 0, 2, 2);
                    }).contains(native(".tif")));
        // A directory in the texture's place makes the PNG export fail on the .-tx.png file.
        ASSERT_TRUE(QDir(dir.path()).mkdir(name + ".-tx.png"));
        EXPECT_TRUE(thrown([&] {
                        ExportBIL(path(name + ".png"), 0, 0, 0, 2, 2);
                    }).contains(native(".-tx.png")));

        const QString cwd = QDir::currentPath();
        ASSERT_TRUE(QDir(dir.path()).mkpath(name));
        QDir::setCurrent(path(name));
        // An empty RELIEVA.txt in a directory whose name holds the percent signs must yield a
        // colour-table problem naming that path.
        writeFile(path(name + "/RELIEVA.txt"), "");
        LoadColorTable();
        QDir::setCurrent(cwd);
        EXPECT_TRUE(BILColorTableProblem.contains(native("/RELIEVA.txt")))
            << BILColorTableProblem.toStdString();
        BILColorTableProblem.clear();
        // None of these messages reach the refusal list.
        EXPECT_TRUE(errors.isEmpty());
    }
}

// Runs work in a process of its own whose address space cannot grow, and
// expects it to throw exactly the message given.
void expectOutOfMemory(const std::function<void()> &work, const QString &message)
{
    // The threadsafe style starts the child by re-running the test binary for this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Compared without taking memory: under the limit there may be none.
    const std::string expected = message.toStdString();
    // Exit codes: 0 for a bil::Error with the expected message, 1 for a different message or
    // another exception, 2 when work does not throw, 3 when statm cannot be read.
    const auto child = [&] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly)) std::_Exit(3);
        // The first field of /proc/self/statm is the total program size in pages; multiplied by
        // the page size, it gives the address space in use now.
        const rlim_t used =
            statm.readAll().split(' ').value(0).toULongLong() * rlim_t(getpagesize());
        rlimit tight{};
        getrlimit(RLIMIT_AS, &tight);
        // Only the soft limit is lowered, to the space already in use, so any fresh mapping fails.
        tight.rlim_cur = used;
        setrlimit(RLIMIT_AS, &tight);
        try {
            work();
        } catch (const bil::Error &e) {
            // Printed so the actual message shows in the death test's output. _Exit then ends the
            // child without running destructors.
            std::fprintf(stderr, "%s\n", e.what());
            std::_Exit(expected == e.what() ? 0 : 1);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "not a bil::Error: %s\n", e.what());
            std::_Exit(1);
        }
        std::_Exit(2); // no failure at all
    };
    // An empty pattern accepts any stderr, so only the exit code decides.
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "") << message.toStdString();
}

TEST_F(LoadTest, RunningOutOfMemorySaysWhatWasBeingDone)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#endif
    // Blocks this large are mapped afresh, never taken from memory the process already has.
    const QString grid =
        make("big%1.bil", std::vector<int16_t>(4000 * 4000, 7), false, "NCOLS 4000\nNROWS 4000\n");
    expectOutOfMemory(
        [&] {
            QImage preview;
            OpenBILFile(grid, preview);
        },
        "Not enough memory to open \"" + QDir::toNativeSeparators(grid) + "\".");

    const QString out = path("out%2.png");
    expectOutOfMemory(
        [&] {
            // Set in the child only, so the parent's grid size is unchanged.
            BILWidth = BILHeight = 7200;
            ExportBIL(out, 0, 0, 0, 7200, 7200);
        },
        "Not enough memory to export \"" + QDir::toNativeSeparators(out) + "\".");
    // The failed export must leave no out* file in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList({"out*"}, QDir::Files), QStringList());
}

} // namespace
