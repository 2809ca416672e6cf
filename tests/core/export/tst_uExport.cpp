/*
 * Drives ExportBIL over a 150 by 90 test grid and checks what it leaves on disk. For a chosen name
 * stem.ext the export must write stem.-tx.ext, a texture coloured by BILColorOf, and stem.-ht.ext,
 * a grey heightmap, and nothing under the chosen name itself. expectImages rebuilds both images
 * from BILData after an export and compares them pixel by pixel with the decoded files. Other
 * tests cover colour tables, smoothing, empty or unusable input, and failures that must throw
 * bil::Error while leaving earlier files as they were.
 */
#include "elevation/uFMXBILUtils.h"

#include "tests/support/bilTest.h"
#include "tests/support/fileBytes.h"
#include "tests/support/reference_smooth.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <vector>

namespace {

class ExportTest : public BILTest
{
protected:
    void SetUp() override
    {
        BILTest::SetUp();
        // The pattern spreads heights within -200 to 499 so neighbouring cells differ and every
        // crop has a real range; e.g. cell (1, 1) holds (37 + 101) % 700 - 200 = -62.
        std::vector<int16_t> grid(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                grid[size_t(y * w + x)] = int16_t((x * 37 + y * 101) % 700 - 200);
        // Index 5 is cell (5, 0), so exports of the full grid also meet one kLowest sample.
        grid[5] = kLowest;
        setGrid(w, h, grid);
    }
    // The pixels the texture and heightmap of a region must hold.
    void expectImages(const QString &stem, const QString &ext, QRect region)
    {
        // stem ends in a dot, so "terrain." with ".png" reads terrain.-tx.png and terrain.-ht.png.
        const QImage texture = decode(stem + "-tx" + ext);
        const QImage heightmap = decode(stem + "-ht" + ext);
        ASSERT_EQ(texture.size(), region.size()) << stem.toStdString();
        ASSERT_EQ(heightmap.size(), region.size());
        // lo and hi start at the opposite extremes so the first sample replaces both; they bound
        // the region only, so each crop's heightmap uses its own range.
        int16_t lo = kHighest, hi = kLowest;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x) {
                lo = std::min(lo, BILData[y * w + x]);
                hi = std::max(hi, BILData[y * w + x]);
            }
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x) {
                const int16_t s = BILData[y * w + x];
                const QPoint p(x - region.left(), y - region.top());
                ASSERT_EQ(texture.pixel(p), BILColorOf(s)) << x << ',' << y;
                // A flat region is all black; otherwise the sample's place in the range is scaled
                // to 0..255 and rounded to nearest, halves to even, e.g. lo -200, hi 499 and s 150
                // give 350 × 255 / 699 ≈ 127.7, grey 128.
                const int grey = hi == lo ? 0 : int(std::nearbyint((s - lo) * 255.0 / (hi - lo)));
                ASSERT_EQ(heightmap.pixel(p), MakeColor(grey, grey, grey)) << x << ',' << y;
            }
    }
    const int w = 150, h = 90;
};

TEST_F(ExportTest, WritesTextureAndHeightmapBesideTheChosenName)
{
    // The upper-case .PNG must be kept as given in both derived names, and the chosen name must
    // stay unwritten each time.
    for (const char *ext : {".png", ".bmp", ".PNG"}) {
        ExportBIL(path(QString("terrain") + ext), 0, 0, 0, w, h);
        expectImages(path("terrain."), ext, {0, 0, w, h});
        EXPECT_FALSE(QFile::exists(path(QString("terrain") + ext)));
    }
    // Right and bottom are exclusive: columns 20 to 119 and rows 10 to 59 give the 100 by 50
    // region checked next.
    ExportBIL(path("region.png"), 2, 20, 10, 120, 60);
    expectImages(path("region."), ".png", {20, 10, 100, 50});
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ExportTest, EveryStoredVariantDecodesToTheRenderedPixels)
{
    // Few colours are stored as a palette, many as colours; with or without alpha.
    const struct
    {
        const char *name;
        // Gives the colour stored for a height in every entry of the table.
        TAlphaColor (*color)(int h);
    } tables[] = {
        {"few opaque", [](int h) { return MakeColor(h / 100, 0, 200); }},
        {"few with alpha", [](int h) { return TAlphaColor(h > 0 ? 0xFF00FF00 : 0x40102030); }},
        {"many opaque", [](int h) { return 0xFF000000u | uint32_t(h + 32768) * 7; }},
        {"many with alpha", [](int h) { return uint32_t(h + 32768) * 0x01030507u | 0x01000000u; }},
    };
    // Each table overwrites all 65536 entries before both formats are exported. In "many opaque",
    // (h + 32768) × 7 is at most 458745, below 2^24, so 65536 distinct colours fit in RGB under
    // full alpha; in "many with alpha" the OR with 0x01000000 keeps each alpha odd and so never
    // zero.
    for (const auto &table : tables) {
        // This h shadows the fixture's h only inside the loop; the export below uses the grid
        // height 90 again.
        for (int h = -32768; h <= 32767; ++h)
            BILColorOf(int16_t(h)) = table.color(h);
        for (const char *ext : {".png", ".bmp"}) {
            SCOPED_TRACE(std::string(table.name) + ext);
            // Left 3, top 2, right w - 1 and bottom h - 4 give the 146 by 84 region {3, 2, w - 4,
            // h - 6}.
            ExportBIL(path(QString("variant") + ext), 1, 3, 2, w - 1, h - 4);
            expectImages(path("variant."), ext, {3, 2, w - 4, h - 6});
        }
    }
}

TEST_F(ExportTest, SmoothsFromTheFileSamplesEveryTime)
{
    // After a level-3 export the grid samples must equal ReferenceSmooth(3).
    ExportBIL(path("a.png"), 3, 0, 0, w, h);
    EXPECT_EQ(data(w * h), ReferenceSmooth(3));
    // Two exports at level 2 giving identical images show each export starts again from the file
    // samples rather than smoothing the already smoothed grid.
    ExportBIL(path("b.png"), 2, 0, 0, w, h);
    ExportBIL(path("c.png"), 2, 0, 0, w, h);
    EXPECT_EQ(decode(path("b.-tx.png")), decode(path("c.-tx.png")));
    EXPECT_EQ(decode(path("b.-ht.png")), decode(path("c.-ht.png")));
    // Level 0 must bring back ReferenceSmooth(0), which expectImages then checks against the
    // images.
    ExportBIL(path("d.png"), 0, 0, 0, w, h);
    EXPECT_EQ(data(w * h), ReferenceSmooth(0));
    expectImages(path("d."), ".png", {0, 0, w, h});
}

TEST_F(ExportTest, AFlatRegionGivesABlackHeightmap)
{
    // Only BILRaw is filled, so the level-1 export must take the flat heights from it; the 5 by 3
    // crop from (3, 3) to (8, 6) then has hi == lo and every heightmap pixel is opaque black.
    std::fill(BILRaw, BILRaw + w * h, int16_t(37));
    ExportBIL(path("flat.bmp"), 1, 3, 3, 8, 6);
    const QImage heightmap = decode(path("flat.-ht.bmp"));
    ASSERT_EQ(heightmap.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(heightmap.pixel(x, y), 0xFF000000u);
}

TEST_F(ExportTest, AnEmptyColourTableGivesATransparentTexture)
{
    // Zero in every entry means every texture pixel must come out fully transparent, alpha
    // included, in both PNG and BMP.
    std::fill(std::begin(BILColors), std::end(BILColors), 0u);
    for (const char *ext : {".png", ".bmp"}) {
        ExportBIL(path(QString("clear") + ext), 0, 0, 0, 4, 3);
        const QImage texture = decode(path(QString("clear.-tx") + ext));
        ASSERT_EQ(texture.size(), QSize(4, 3)) << ext;
        EXPECT_EQ(texture.pixel(2, 1), 0x00000000u) << ext;
    }
    // Partly transparent tables keep their alpha too.
    BILColorOf(BILData[0]) = 0x80102030;
    ExportBIL(path("half.bmp"), 0, 0, 0, 1, 1);
    EXPECT_EQ(decode(path("half.-tx.bmp")).pixel(0, 0), 0x80102030u);
}

TEST_F(ExportTest, WritesNothingWithoutAUsableGridOrRegion)
{
    const struct
    {
        int width, height;
        QRect region;
        QStringList shown;
    } cases[] = {
        {0, 0, {0, 0, 1, 1}, {}},
        {-1, 5, {0, 0, 1, 1}, {}},
        {10800, 4801, {0, 0, 1, 1}, {}},
        {w, h, {5, 5, 0, 10}, {"The selected region is empty."}},
        {w, h, {w, h, 0, 0}, {"The selected region is empty."}},
    };
    // Grids of zero, negative or 10800 by 4801 size are refused without a message; a region of
    // zero width, or one starting at the grid's far corner, gives exactly the one message. In
    // every case the folder must stay empty.
    for (const auto &c : cases) {
        BILWidth = c.width;
        BILHeight = c.height;
        errors.clear();
        // Right is left plus width, so a width of 0 makes right equal left.
        ExportBIL(path("none.png"), 1, c.region.left(), c.region.top(),
                  c.region.left() + c.region.width(), c.region.top() + c.region.height());
        EXPECT_EQ(errors, c.shown);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(ExportTest, FailuresAreReportedAndKeepWhatWasWritten)
{
    // The heightmap's name is taken by a folder: no texture without its heightmap, and the
    // error names the heightmap.
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked.-ht.png"));
    // The folder occupying the heightmap's name makes that write fail; the error must name it, and
    // no texture may be left behind.
    try {
        ExportBIL(path("blocked.png"), 0, 0, 0, w, h);
        FAIL() << "writing over a folder must fail";
    } catch (const bil::Error &e) {
        EXPECT_TRUE(QString(e.what()).contains("blocked.-ht.png")) << e.what();
    }
    EXPECT_FALSE(QFile::exists(path("blocked.-tx.png")));

    // A write cut short (here by a file size limit) leaves the existing file as it was.
    writeFile(path("keep.-tx.bmp"), "precious");
    // Saves the current limit so it can be restored right after the export, before any further
    // write.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ turns an oversized write into a failed call instead of the signal ending
    // the test process; the 150 by 90 texture has 13500 pixels, more than 4096 bytes at even one
    // byte per pixel.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(ExportBIL(path("keep.bmp"), 0, 0, 0, w, h), bil::Error);
    // Restored before the checks so the limit cannot cut the later exports short.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QFile kept(path("keep.-tx.bmp"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "precious");
    // Only the original file matches keep*, so the failed export left no partial texture,
    // heightmap or other file.
    EXPECT_EQ(QDir(dir.path()).entryList({"keep*"}, QDir::Files), QStringList{"keep.-tx.bmp"});

    // Each of these must throw bil::Error: a folder that does not exist, a .tif extension, no
    // extension, and a right edge one column past the grid.
    EXPECT_THROW(ExportBIL(path("nowhere/out.png"), 0, 0, 0, w, h), bil::Error);
    for (const char *name : {"terrain.tif", "terrain"})
        EXPECT_THROW(ExportBIL(path(name), 0, 0, 0, w, h), bil::Error) << name;
    EXPECT_THROW(ExportBIL(path("out.png"), 0, 0, 0, w + 1, h), bil::Error);
    // Failures arrive as exceptions only; none of these adds to errors.
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
