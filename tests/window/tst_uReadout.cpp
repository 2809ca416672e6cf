// The preview's pointer readout: real grid files, a real preview and real
// pointer moves over it.

#include "components/uFMXTheme.h"
#include "components/uFittedImage.h"
#include "components/uLineShape.h"
#include "elevation/uFMXBILUtils.h"
#include "mainwindow/uFrmMain.h"
#include "mainwindow/uReadout.h"
#include "tests/support/answerModal.h"
#include "tests/support/gridFiles.h"
#include "tests/support/gridState.h"
#include "tests/support/localeEnvironment.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPaintEvent>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// 4 x 3 cells: a normal sample, a missing one, a negative one.
constexpr const char *Samples = "1534 -9999 -12 0\n"
                                "7 8 9 10\n"
                                "-400 11 12 -9999\n";
// The same grid as Samples but with fractional heights, so the two-decimal readout shows; -12.125,
// for example, reads as -12.13.
constexpr const char *Decimals = "1534.5 -9999 -12.125 0\n"
                                 "7 8.25 9 10\n"
                                 "-400 11 12 -9999\n";

// Chooses the georeference that writeGrid puts on the file; its integer value also names the file,
// so each kind gets its own files in the directory.
enum class Grid
{
    Plain,
    Geographic,
    Southwest,
    Projected,
    Decimal // projected, with heights of decimals
};

// Writes the grid in a form that carries the georeference asked for.
QString writeGrid(const QTemporaryDir &dir, Grid grid)
{
    // Plain is a BIL with a header that gives no corner and no cell size, and its readout cases
    // have no coordinate line.
    if (grid == Grid::Plain) {
        const QString bil = dir.filePath(QStringLiteral("plain.bil"));
        writeBil(bil, {1534, -9999, -12, 0, 7, 8, 9, 10, -400, 11, 12, -9999}, false,
                 "NCOLS 4\nNROWS 3\nBYTEORDER I\nNODATA -9999\n");
        return bil;
    }
    // Lower-left corners: 11.0 E 57.5 N for Geographic, 70.75 W 33.5 S for Southwest, and metres
    // for both projected kinds.
    const char *corner = grid == Grid::Geographic  ? "xllcorner 11.0\nyllcorner 57.5\n"
                         : grid == Grid::Southwest ? "xllcorner -70.75\nyllcorner -33.5\n"
                                                   : "xllcorner 500000\nyllcorner 6400000\n";
    const bool projected = grid == Grid::Projected || grid == Grid::Decimal;
    // Geographic cells are 0.125 degrees. Cell (2, 1) centres at 11.0 + 2.5 × 0.125 = 11.3125 E,
    // and with rows counted from the top of 3, at 57.5 + (3 − 1 − 0.5) × 0.125 = 57.6875 N.
    // Projected cell (3, 0) centres at 500000 + 3.5 × 30 = 500105 and 6400000 + 2.5 × 30 =
    // 6400075.
    const char *cell = projected ? "cellsize 30\n" : "cellsize 0.125\n";
    const QString name = QStringLiteral("grid%1").arg(int(grid));
    QFile asc(dir.filePath(name + QStringLiteral(".asc")));
    EXPECT_TRUE(asc.open(QIODevice::WriteOnly));
    asc.write(QByteArray("ncols 4\nnrows 3\n") + corner + cell + "NODATA_value -9999\n" +
              (grid == Grid::Decimal ? Decimals : Samples));
    // Only the geographic kinds get a .prj, which gives WGS 84 in degrees.
    if (!projected) {
        QFile prj(dir.filePath(name + QStringLiteral(".prj")));
        EXPECT_TRUE(prj.open(QIODevice::WriteOnly));
        prj.write(
            "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
            "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]");
    }
    return asc.fileName();
}

// Collects the area of each paint of a widget.
class PaintAreas : public QObject
{
public:
    // Collects the region of every paint event; returning false lets the widget still handle each
    // paint.
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// A preview of 500 x 300 showing a 4 x 3 grid: 100 units a cell, the grid
// from x = 50 to 450.
class ReadoutTest : public GridTest
{
protected:
    // The light theme is fixed so that panel colours are predictable, and the preview must be
    // exposed before pointer moves reach it.
    void SetUp() override
    {
        GridTest::SetUp();
        IsLightTheme = true;
        image = std::make_unique<FittedImage>();
        image->resize(500, 300);
        image->setReadout(ReadoutText);
        image->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(image.get()));
    }
    // The preview is destroyed and the global georeference is reset before the base teardown, so
    // no georeference from a geographic or projected grid reaches the next test.
    void TearDown() override
    {
        image.reset();
        BILGeoRef.reset();
        GridTest::TearDown();
    }
    // OpenBILFile fills the preview image from the written file; processEvents lets the shown
    // bitmap settle before any hover.
    void open(Grid grid)
    {
        QImage preview;
        OpenBILFile(writeGrid(dir, grid), preview);
        ASSERT_EQ(preview.size(), QSize(4, 3));
        image->setBitmap(preview);
        QApplication::processEvents();
    }
    // Cell (2, 1), for example, centres at (50 + 200 + 50, 100 + 50) = (300, 150).
    static QPoint centreOf(QPoint cell) { return {50 + cell.x() * 100 + 50, cell.y() * 100 + 50}; }
    void hover(QPoint at) { QTest::mouseMove(image.get(), at); }

    std::unique_ptr<FittedImage> image;
};

TEST_F(ReadoutTest, SaysTheCellUnderThePointerInBothLanguages)
{
    struct Case
    {
        const char *name;
        Grid grid;
        QPoint cell;
        const char *english, *japanese;
    };
    const Case cases[] = {
        {"a normal sample", Grid::Plain, {0, 0}, "Column 0 · Row 0 · 1534 m", "列 0・行 0・1534 m"},
        {"a missing sample", Grid::Plain, {1, 0}, "Column 1 · Row 0 · missing", "列 1・行 0・欠測"},
        {"a negative height",
         Grid::Plain,
         {0, 2},
         "Column 0 · Row 2 · -400 m",
         "列 0・行 2・-400 m"},
        {"the last cell, missing",
         Grid::Plain,
         {3, 2},
         "Column 3 · Row 2 · missing",
         "列 3・行 2・欠測"},
        {"a geographic grid",
         Grid::Geographic,
         {2, 1},
         "Column 2 · Row 1 · 9 m\n57.6875° N 11.3125° E",
         "列 2・行 1・9 m\n北緯 57.6875°・東経 11.3125°"},
        {"a geographic grid south and west",
         Grid::Southwest,
         {0, 0},
         "Column 0 · Row 0 · 1534 m\n33.1875° S 70.6875° W",
         "列 0・行 0・1534 m\n南緯 33.1875°・西経 70.6875°"},
        {"a projected grid",
         Grid::Projected,
         {3, 0},
         "Column 3 · Row 0 · 0 m\nx 500105.00 · y 6400075.00",
         "列 3・行 0・0 m\nx 500105.00・y 6400075.00"},
        {"a height with decimals",
         Grid::Decimal,
         {1, 1},
         "Column 1 · Row 1 · 8.25 m\nx 500045.00 · y 6400045.00",
         "列 1・行 1・8.25 m\nx 500045.00・y 6400045.00"},
        {"a negative height with decimals",
         Grid::Decimal,
         {2, 0},
         "Column 2 · Row 0 · -12.13 m\nx 500075.00 · y 6400075.00",
         "列 2・行 0・-12.13 m\nx 500075.00・y 6400075.00"},
    };
    for (const Case &c : cases) {
        open(c.grid);
        {
            // The locale holds only inside this block, so each language gets its own move made
            // while that locale is in force.
            const LocaleEnvironment english = englishUser();
            hover(centreOf(c.cell));
            EXPECT_EQ(image->readoutText(), QString::fromUtf8(c.english)) << c.name;
        }
        // A pixel's text is asked for again only when the pointer reaches another pixel.
        hover({5, 5});
        {
            const LocaleEnvironment japanese = japaneseUser();
            // An offset of (30, -30) stays inside the same 100-unit cell, so only the language
            // differs between the two checks.
            hover(centreOf(c.cell) + QPoint(30, -30));
            EXPECT_EQ(image->readoutText(), QString::fromUtf8(c.japanese)) << c.name;
        }
        hover({5, 5});
    }
}

TEST_F(ReadoutTest, HidesWhereNoCellIsUnderThePointer)
{
    struct Case
    {
        const char *name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"left of the grid",
         [this] {
             // x = 49 is one unit left of the grid's edge at 50.
             hover({49, 150});
         }},
        {"right of the grid",
         [this] {
             // The last cell covers x = 350 to 449, so 450 is the first point past the grid.
             hover({450, 150});
         }},
        {"the pointer leaves",
         [this] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(image.get(), &leave);
         }},
        {"the grid goes away", [this] { image->setBitmap(QImage()); }},
        {"the preview is resized", [this] { image->resize(480, 300); }},
    };
    for (const Case &c : cases) {
        open(Grid::Plain);
        const LocaleEnvironment english = englishUser();
        // Qt passes on no move to where the pointer already is.
        hover({5, 5});
        hover(centreOf({2, 1}));
        // These are ASSERTs because the hide check means nothing unless the readout was shown
        // first.
        ASSERT_EQ(image->readoutText(), QStringLiteral("Column 2 · Row 1 · 9 m")) << c.name;
        ASSERT_FALSE(image->readoutRect().isEmpty()) << c.name;
        c.act();
        EXPECT_EQ(image->readoutText(), QString()) << c.name;
        EXPECT_TRUE(image->readoutRect().isEmpty()) << c.name;
        // Undoes the resize case so that centreOf stays valid for the next case.
        image->resize(500, 300);
    }
    // Nothing shown, a move over the empty preview shows nothing.
    image->setBitmap(QImage());
    // A move over a preview that has no bitmap must also give no text.
    hover({250, 150});
    EXPECT_EQ(image->readoutText(), QString());
}

// A move between the far cells (0, 0) and (3, 2) must repaint nothing outside the union of the old
// and new panel rectangles.
TEST_F(ReadoutTest, AMoveRepaintsOnlyThePanel)
{
    open(Grid::Geographic);
    const LocaleEnvironment english = englishUser();
    hover(centreOf({0, 0}));
    // Pending paints from the first hover are flushed before the filter is installed, so they are
    // not counted.
    QApplication::processEvents();
    const QRect before = image->readoutRect();
    PaintAreas areas;
    image->installEventFilter(&areas);
    hover(centreOf({3, 2}));
    QApplication::processEvents();
    const QRect after = image->readoutRect();
    EXPECT_FALSE(areas.painted.isEmpty());
    EXPECT_TRUE((QRegion(before) + after).contains(areas.painted.boundingRect()))
        << "painted " << areas.painted.boundingRect().width() << " x "
        << areas.painted.boundingRect().height();
    image->removeEventFilter(&areas);
}

TEST_F(ReadoutTest, ThePanelTakesTheLook)
{
    open(Grid::Plain);
    struct Case
    {
        const char *name;
        bool light;
    };
    for (const Case c : {Case{"light", true}, Case{"dark", false}}) {
        IsLightTheme = c.light;
        hover(centreOf({1, 1}));
        const QRect box = image->readoutRect();
        ASSERT_FALSE(box.isEmpty()) << c.name;
        // Inside the panel's padding, left of the text.
        const QColor panel = image->grab().toImage().pixelColor(box.left() + 3, box.center().y());
        // Lightness is on Qt's 0 to 255 scale: above 200 for the light look and below 80 for the
        // dark one.
        if (c.light)
            EXPECT_GT(panel.lightness(), 200) << c.name;
        else
            EXPECT_LT(panel.lightness(), 80) << c.name;
        // Leaving the grid between cases makes the next hover reach a new pixel, so the panel is
        // drawn again in the new theme.
        hover({5, 5});
    }
    // Puts the global back to light after the dark case.
    IsLightTheme = true;
}

TEST_F(ReadoutTest, ThePanelGivesWayToThePointer)
{
    open(Grid::Geographic);
    struct Case
    {
        const char *name;
        QPoint at;
        bool onTheRight;
    };
    // The panel is expected on the left, except when the pointer is in the top-left corner; in the
    // top-right corner it stays on the left.
    const Case cases[] = {
        {"far from the top-left corner", centreOf({2, 2}), false},
        {"in the top-left corner", {60, 20}, true},
        {"in the top-right corner", {440, 20}, false},
    };
    for (const Case &c : cases) {
        hover(c.at);
        const QRect box = image->readoutRect();
        ASSERT_FALSE(box.isEmpty()) << c.name;
        EXPECT_FALSE(box.contains(c.at)) << c.name;
        // Inside the drawn grid, which runs from x = 50 to 450.
        EXPECT_GE(box.left(), 50) << c.name;
        EXPECT_LT(box.right(), 450) << c.name;
        // The preview's middle is x = 250, so the side of 250 that the box centre falls on shows
        // which side the panel took.
        EXPECT_EQ(box.center().x() > 250, c.onTheRight) << c.name;
    }
}

// In the main window: the readout of the grid opened, and the crop untouched by hovering.
TEST_F(ReadoutTest, TheMainWindowShowsTheReadoutAndHoveringLeavesTheCrop)
{
    // The fixture's own preview is released, since this test uses the main window's preview.
    image.reset();
    const LocaleEnvironment english = englishUser();
    TFrmMain window([] {});
    window.resize(640, 60 + 10 + 336 + 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString path = writeGrid(dir, Grid::Projected);
    // Answers the file dialog that btOpenClick opens by typing the path into its file-name box and
    // pressing Return.
    answerModal([path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    window.btOpenClick(nullptr);
    auto *preview = window.findChild<FittedImage *>(QStringLiteral("Image1"));
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->bitmap().size(), QSize(4, 3));
    const auto crop = [&window] {
        QList<int> values;
        for (const char *name : {"SpinBoxX0", "SpinBoxY0", "SpinBoxX1", "SpinBoxY1"})
            values << window.findChild<QSpinBox *>(QLatin1String(name))->value();
        return values;
    };
    const QList<int> before = crop();
    const ImageFit fit = preview->fit();
    const QPoint cell(1, 2);
    // The cell centre is mapped through the window's actual fit because the main window's preview
    // is not the fixture's 500 x 300. Cell (1, 2) gives x = 500000 + 1.5 × 30 = 500045 and y =
    // 6400000 + 0.5 × 30 = 6400015.
    QTest::mouseMove(preview, QPoint(int(fit.offsetX + (cell.x() + 0.5) * fit.zoom),
                                     int(fit.offsetY + (cell.y() + 0.5) * fit.zoom)));
    EXPECT_EQ(preview->readoutText(),
              QStringLiteral("Column 1 · Row 2 · 11 m\nx 500045.00 · y 6400015.00"));
    // Hovering must leave all four crop spin boxes as they were.
    EXPECT_EQ(crop(), before);
}

// The crop lines lie on the grid's edge cells; the readout follows the
// pointer over them.
TEST_F(ReadoutTest, TheReadoutFollowsThePointerOverTheCropLines)
{
    image.reset();
    const LocaleEnvironment english = englishUser();
    TFrmMain window([] {});
    window.resize(640, 60 + 10 + 336 + 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.openFile(writeGrid(dir, Grid::Plain));
    auto *preview = window.findChild<FittedImage *>(QStringLiteral("Image1"));
    auto *left = window.findChild<LineShape *>(QStringLiteral("LineX0"));
    ASSERT_TRUE(preview && left && left->isVisible());
    const ImageFit fit = preview->fit();
    // Down the left line, over cells (0, 0) and (0, 2).
    const auto onLine = [&](int row) {
        // One unit inside the grid's left edge, which is where the left crop line lies over column
        // 0.
        const QPoint inPreview(int(fit.offsetX + 1), int(fit.offsetY + (row + 0.5) * fit.zoom));
        // The point is mapped through global coordinates because the move is sent to the line
        // widget that covers the preview there.
        return left->mapFromGlobal(preview->mapToGlobal(inPreview));
    };
    ASSERT_TRUE(left->rect().contains(onLine(0)));
    QTest::mouseMove(left, onLine(0));
    EXPECT_EQ(preview->readoutText(), "Column 0 · Row 0 · 1534 m");
    QTest::mouseMove(left, onLine(2));
    EXPECT_EQ(preview->readoutText(), "Column 0 · Row 2 · -400 m");
    // The crop stays the full grid, from (0, 0) to (4, 3).
    EXPECT_EQ(window.cropRect(), (std::array<int32_t, 4>{0, 0, 4, 3})) << "hovering moves no line";
}

} // namespace
