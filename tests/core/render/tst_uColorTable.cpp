/*
 * Tests how LoadColorTable builds the colour table, and how its problems are reported. Each test
 * runs with its temporary directory as the working directory, because RELIEVA.txt there is read
 * before the file at bil::defaultColorTable(). SetUp fills BILColors with a marker, so a table
 * that was never loaded can be told apart. load instead clears the table to 0, writes the text,
 * loads it and reads back BILColorOf for each height. The last test checks that an unusable table
 * is reported only once, at its first use by OpenBILFile or ExportBIL.
 */
#include "elevation/render/uColorTable.h"
#include "elevation/uFMXBILUtils.h"

#include "tests/support/bilTest.h"
#include "tests/support/fileBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

class ColorTableTest : public BILTest
{
protected:
    void SetUp() override
    {
        BILTest::SetUp();
        // The saved directory is restored in TearDown, before the temporary directory goes away.
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        std::fill(std::begin(BILColors), std::end(BILColors), 0x12345678u);
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        BILTest::TearDown();
    }
    // Loads text as the table and returns the colour of each height asked for.
    std::vector<TAlphaColor> load(const QByteArray &text, std::initializer_list<int> heights)
    {
        // Cleared to 0, so a height the file leaves uncoloured reads 0 and not the marker.
        std::fill(std::begin(BILColors), std::end(BILColors), 0u);
        writeFile(path("RELIEVA.txt"), text);
        LoadColorTable();
        std::vector<TAlphaColor> colors;
        for (int h : heights)
            colors.push_back(BILColorOf(int16_t(h)));
        return colors;
    }
    QString previous;
};

TEST_F(ColorTableTest, NoFileLeavesTheTableAsItWas)
{
    // The fresh working directory holds no RELIEVA.txt.
    LoadColorTable();
    EXPECT_EQ(BILColorOf(0), 0x12345678u);
}

TEST_F(ColorTableTest, FillsBandsUpToEachThreshold)
{
    const TAlphaColor red = 0xFFFF0000, black = 0xFF000000, white = 0xFFFFFFFF;
    const TAlphaColor navy = 0xFF000080, blue = 0xFF0000FF, green = 0xFF008000;
    const QByteArray bands =
        "-32768\t0\t0\t128\n0\t0\t0\t255\n1000\t0\t128\t0\n3000\t255\t255\t255\n";
    const std::initializer_list<int> probes = {-32768, 0, 1, 1000, 1001, 3000, 3001, 32767};
    // The expectations trace as follows. The first line colours every height. Each later line
    // colours every height above its threshold, and later lines paint over earlier ones. So 1000
    // stays blue, from the line with 0, while 1001 is green.
    const std::vector<TAlphaColor> banded = {navy, navy, blue, blue, green, green, white, white};
    const struct
    {
        const char *name;
        QByteArray text;
        std::vector<TAlphaColor> colors;
    } cases[] = {
        {"one line colours everything", "0 255 0 0", {red, red, red, red, red, red, red, red}},
        {"tabs", bands, banded},
        {"runs of spaces", "-32768   0 0 128\n 0  0 0 255  \n1000 0 128 0\n3000 255 255 255",
         banded},
        {"CR and CR LF line ends",
         "-32768 0 0 128\r0 0 0 255\r\n1000 0 128 0\r3000 255 255 255\r\n", banded},
        {"quoted fields", "\"-32768\" 0 0 \"128\"\n\"0\" 0 0 255\n1000 0 128 0\n3000 255 255 255\n",
         banded},
        {"three fields on the first line give black",
         "bands 0 0\n0 0 0 255\n1000 0 128 0\n3000 255 255 255",
         {black, black, blue, blue, green, green, white, white}},
        {"a title line reads as black",
         "height red green blue\n0 0 0 255\n1000 0 128 0\n3000 255 255 255",
         {black, black, blue, blue, green, green, white, white}},
        {"five fields and blank lines are skipped",
         "-32768 0 0 128\n\n0 0 0 255\n500 9 9 9 9\n1000 0 128 0\n3000 255 255 255", banded},
        {"a last threshold of 32767 leaves its colour unused",
         "0 255 0 0\n32767 0 0 255",
         {red, red, red, red, red, red, red, red}},
        {"thresholds beyond 16 bits are clamped",
         "0 255 0 0\n-99999 0 0 255\n99999 0 255 0",
         {red, blue, blue, blue, blue, blue, blue, blue}},
        {"channels keep their low 8 bits, a bad threshold reads 0",
         "0 256 -1 300\nabc 1 2 3",
         {0xFF00FF2C, 0xFF00FF2C, 0xFF010203, 0xFF010203, 0xFF010203, 0xFF010203, 0xFF010203,
          0xFF010203}},
        {"an empty file leaves the table empty", "", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"a blank first line gives black",
         "\n",
         {black, black, black, black, black, black, black, black}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(load(c.text, probes), c.colors) << c.name;

    // A lower threshold moves the band start back down: the line with 100 colours nothing.
    EXPECT_EQ(load("0 255 0 0\n100 0 255 0\n50 0 0 255\n200 255 255 255", {50, 51, 100, 200, 201}),
              (std::vector<TAlphaColor>{red, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, white}));
    // Two lines with one threshold: the first of them colours nothing.
    EXPECT_EQ(load("0 255 0 0\n10 0 255 0\n10 0 0 255\n", {10, 11}),
              (std::vector<TAlphaColor>{red, 0xFF0000FF}));
}

TEST_F(ColorTableTest, ARepositoryDefaultTableColoursLandAndSea)
{
    QFile defaults(QStringLiteral(RELIEVA_SOURCE_DIR "/RELIEVA.txt"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    const auto colors = load(defaults.readAll(), {-32768, -100, 1, 500, 2000, 4000, 8000});
    for (TAlphaColor c : colors)
        EXPECT_EQ(c >> 24, 0xFFu);
    const auto blue = [](TAlphaColor c) {
        // True when the blue byte exceeds both the red and the green byte.
        return (c & 0xFF) > (c >> 16 & 0xFF) && (c & 0xFF) > (c >> 8 & 0xFF);
    };
    // Index 1 is height -100, 3 is 500 and 6 is 8000.
    EXPECT_TRUE(blue(colors[1])) << std::hex << colors[1];  // sea
    EXPECT_FALSE(blue(colors[3])) << std::hex << colors[3]; // lowland
    EXPECT_EQ(colors[6], 0xFFFFFFFFu);                      // peaks
}

TEST_F(ColorTableTest, WithoutAFileInTheWorkingDirectoryReadsTheInstalledDefault)
{
    // The program's own copy lies at <prefix>/share/relieva beside <prefix>/bin.
    EXPECT_EQ(bil::defaultColorTable(),
              QDir::cleanPath(QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/relieva/RELIEVA.txt")));

    const QString installed = bil::defaultColorTable();
    QTemporaryDir share;
    // defaultColorTable returns something assignable, so the test points it at a file in its own
    // temporary directory.
    bil::defaultColorTable() = share.filePath(QStringLiteral("RELIEVA.txt"));
    writeFile(bil::defaultColorTable(), "0 255 0 0");
    // load with no text writes an empty own file. It wins over the installed red one and leaves
    // the cleared table at 0.
    EXPECT_EQ(load({}, {0}), std::vector<TAlphaColor>{0}) << "an own file, even empty, comes first";
    QFile::remove(path(QStringLiteral("RELIEVA.txt")));
    LoadColorTable();
    EXPECT_EQ(BILColorOf(0), 0xFFFF0000) << "no own file: the installed default";
    EXPECT_EQ(load("0 0 0 255", {0}), std::vector<TAlphaColor>{0xFF0000FF}) << "own file first";

    QFile::remove(path(QStringLiteral("RELIEVA.txt")));
    QFile::remove(bil::defaultColorTable());
    std::fill(std::begin(BILColors), std::end(BILColors), 0x12345678u);
    LoadColorTable();
    EXPECT_EQ(BILColorOf(0), 0x12345678u) << "neither: the table stays as it was";
    // Restored so later tests see the installed path again.
    bil::defaultColorTable() = installed;
}
TEST_F(ColorTableTest, AnUnusableTableIsSaidOnceWhenAPreviewOrExportFirstUsesIt)
{
    const QString table = QDir::toNativeSeparators(path("RELIEVA.txt"));
    const struct
    {
        const char *name;
        // A folder named RELIEVA.txt exists but cannot be read as a file.
        std::optional<QByteArray> text; // none: a folder stands in the file's place
        QString said;
    } cases[] = {
        {"cannot be read", std::nullopt,
         "The colour table \"" + table + "\" cannot be read (%1): textures will be transparent."},
        {"empty", "", "The colour table \"" + table + "\" is empty: textures will be transparent."},
        {"no line of four fields", "height red green blue sea\n\n1 2\n",
         "The colour table \"" + table +
             "\" has no line of a height, red, green and blue: textures will be black."},
        {"a usable table", "0 0 0 255\n", ""},
    };
    // A 2 x 2 grid of 16-bit zeros: 4 cells of 2 bytes each.
    writeFile(path("grid.bil"), QByteArray(8, '\0'));
    writeFile(path("grid.hdr"), "NCOLS 2\nNROWS 2\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("RELIEVA.txt"));
        // Removes any folder the previous case made, before this case writes its own file or
        // folder.
        QDir(dir.path()).rmdir("RELIEVA.txt");
        if (c.text)
            writeFile(path("RELIEVA.txt"), *c.text);
        else
            ASSERT_TRUE(QDir(dir.path()).mkdir("RELIEVA.txt"));
        LoadColorTable();
        errors.clear();
        QImage preview;
        OpenBILFile(path("grid.bil"), preview);
        ASSERT_EQ(preview.size(), QSize(2, 2));
        if (c.said.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        } else {
            ASSERT_EQ(errors.size(), 1);
            // The reason inside the parentheses depends on the system, so only the text before
            // "(%1)" is compared.
            const QString expected = c.said.contains("%1") ? c.said.section("(%1)", 0, 0) : c.said;
            EXPECT_TRUE(errors[0].startsWith(expected)) << errors[0].toStdString();
        }
        // Once is enough: neither a second open nor an export says it again.
        OpenBILFile(path("grid.bil"), preview);
        ExportBIL(path("out.png"), 0, 0, 0, 2, 2);
        // The count stays at one message, or at none for the usable table.
        EXPECT_EQ(errors.size(), c.said.isEmpty() ? 0 : 1);
    }

    // Read at start-up and first used by an export, it is said there.
    writeFile(path("RELIEVA.txt"), "");
    LoadColorTable();
    errors.clear();
    ExportBIL(path("out.png"), 0, 0, 0, 2, 2);
    EXPECT_EQ(errors.size(), 1);

    // No file at all stays silent, as it always was.
    QFile::remove(path("RELIEVA.txt"));
    const QString installed = bil::defaultColorTable();
    // The default path points at a file that does not exist.
    bil::defaultColorTable() = path("nowhere/RELIEVA.txt");
    LoadColorTable();
    bil::defaultColorTable() = installed;
    // With neither file present, no problem is recorded for later use to report.
    EXPECT_TRUE(BILColorTableProblem.isEmpty());
}

} // namespace
