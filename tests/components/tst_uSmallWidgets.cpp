// The small painted widgets (path, line, image, rectangle): the sizes they
// ask a layout for.

#include "components/uFittedImage.h"
#include "components/uLineShape.h"
#include "components/uPathShape.h"
#include "components/uRectangle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The ratio scales the logical size down: at 2, a 300x200 bitmap asks for 150x100, as the
// dense-screen case expects.
QImage bitmap(int w, int h, qreal ratio = 1)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    image.setDevicePixelRatio(ratio);
    return image;
}

TEST(SmallWidgetSizes, EachAsksForWhatItDraws)
{
    // The style's small icon size is the hint for widgets that have nothing of their own size to
    // draw.
    const int icon = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    const QSize iconSize(icon, icon);
    const struct
    {
        const char *name;
        std::function<QWidget *()> make;
        // A -1 means the widget asks nothing in that direction and leaves it to the layout.
        QSize hint, minimum;
    } cases[] = {
        {"path", [] { return new PathShape; }, iconSize, iconSize / 2},
        {"vertical line",
         [] {
             auto *line = new LineShape;
             // A right edge makes a vertical line: it asks Thickness in width and nothing in
             // height, and can shrink to one pixel wide.
             line->setEdge(LineShape::RightEdge);
             return line;
         },
         {LineShape::Thickness, -1},
         {1, 0}},
        {"horizontal line",
         [] {
             auto *line = new LineShape;
             line->setEdge(LineShape::BottomEdge);
             return line;
         },
         {-1, LineShape::Thickness},
         {0, 1}},
        {"empty image", [] { return new FittedImage; }, iconSize, iconSize},
        {"image",
         [] {
             auto *image = new FittedImage;
             image->setBitmap(bitmap(300, 200));
             return image;
         },
         {300, 200},
         iconSize},
        {"image for a dense screen",
         [] {
             auto *image = new FittedImage;
             image->setBitmap(bitmap(300, 200, 2));
             return image;
         },
         {150, 100},
         iconSize},
        {"image smaller than an icon",
         [] {
             // Below icon size the bitmap's own size is both hint and minimum; the larger bitmaps
             // above may shrink down to the icon size.
             auto *image = new FittedImage;
             image->setBitmap(bitmap(4, 3));
             return image;
         },
         {4, 3},
         {4, 3}},
        {"empty rectangle", [] { return new RectangleShape; }, iconSize, {0, 0}},
        {"rectangle holding a layout",
         [] {
             auto *rect = new RectangleShape;
             auto *child = new QWidget;
             child->setFixedSize(40, 30);
             (new QHBoxLayout(rect))->addWidget(child);
             // The expected 46x38 is the 40x30 child plus margins of 2+4 across and 3+5 down.
             rect->layout()->setContentsMargins(2, 3, 4, 5);
             return rect;
         },
         {46, 38},
         {46, 38}},
    };
    for (const auto &c : cases) {
        // The unique_ptr deletes each widget, with the rectangle's child, after its two checks.
        const std::unique_ptr<QWidget> w(c.make());
        EXPECT_EQ(w->sizeHint(), c.hint) << c.name;
        EXPECT_EQ(w->minimumSizeHint(), c.minimum) << c.name;
    }
}

// Preview and crop line stacked in a shown layout: the line takes its
// thickness and the full width, and the layout follows a new bitmap.
TEST(SmallWidgetSizes, LayoutsFollowTheHints)
{
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    // With no margins or spacing, the host is exactly the image stacked on the line.
    column->setSpacing(0);
    auto *image = new FittedImage;
    auto *line = new LineShape;
    line->setEdge(LineShape::TopEdge);
    column->addWidget(image);
    column->addWidget(line);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // Each host height is the bitmap height plus the line's 5 pixels, and the width is the
    // bitmap's.
    const struct
    {
        QSize bitmap, host;
    } steps[] = {{{300, 200}, {300, 205}}, {{120, 80}, {120, 85}}};
    for (const auto &s : steps) {
        image->setBitmap(bitmap(s.bitmap.width(), s.bitmap.height()));
        // adjustSize reads the hints again after the new bitmap; the zero wait lets pending layout
        // events run before the geometry is checked.
        host.adjustSize();
        QTest::qWait(0);
        EXPECT_EQ(host.size(), s.host) << s.bitmap.width();
        EXPECT_EQ(image->geometry(), QRect(QPoint(0, 0), s.bitmap));
        EXPECT_EQ(line->geometry(), QRect(0, s.bitmap.height(), s.bitmap.width(), 5));
    }
}

} // namespace

// Enlarged past one screen pixel a cell, the cells are crisp squares of their
// own colours; shrunk, they are smoothed.
TEST(ImageScaling, EnlargedCellsAreCrispSquares)
{
    // A 4x3 checkerboard of pure black and white; in a 400x300 widget each cell is drawn many
    // screen pixels wide.
    QImage checks(4, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            checks.setPixel(x, y, (x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu);
    FittedImage image;
    image.resize(400, 300);
    image.setBitmap(checks);
    const QImage shown = image.grab().toImage();
    // fit() gives the offset and zoom of the drawn bitmap, so only pixels inside it are counted.
    const ImageFit f = image.fit();
    int grey = 0;
    for (int y = int(f.offsetY); y < int(f.offsetY + 3 * f.zoom); ++y)
        for (int x = int(f.offsetX); x < int(f.offsetX + 4 * f.zoom); ++x) {
            const QRgb p = shown.pixel(x, y);
            grey += p != 0xFF000000u && p != 0xFFFFFFFFu;
        }
    EXPECT_EQ(grey, 0) << "pixels between black and white";

    // Alternating columns 800 wide must shrink to fit 400 pixels, so smoothing mixes neighbours
    // into a grey that is neither pure black nor pure white.
    QImage stripes(800, 2, QImage::Format_ARGB32);
    for (int x = 0; x < 800; ++x)
        for (int y = 0; y < 2; ++y)
            stripes.setPixel(x, y, x % 2 ? 0xFF000000u : 0xFFFFFFFFu);
    image.setBitmap(stripes);
    const QImage shrunk = image.grab().toImage();
    const ImageFit g = image.fit();
    // Samples the column halfway along the stripes, one zoom step below the top offset, which lies
    // inside the two-row bitmap.
    const QRgb middle = shrunk.pixel(int(g.offsetX + 400 * g.zoom), int(g.offsetY + g.zoom));
    EXPECT_NE(middle, 0xFF000000u);
    EXPECT_NE(middle, 0xFFFFFFFFu);
}
