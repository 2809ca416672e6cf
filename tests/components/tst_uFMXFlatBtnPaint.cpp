// The flat button's four looks, checked on rendered pixels, and the colour
// helpers they use.

#include "components/uFMXFlatBtn.h"
#include "components/uFMXTheme.h"
#include "components/uSVGData.h"

#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The IconCoversItsSquare and EveryIconOfTheProgramDraws cases expect this unit square to fill a
// square of side 25.2 starting at 17.4 in a resting 60-pixel-high button, that is 0.42 and 0.29 of
// the height.
constexpr char unitSquare[] = "M0,0 L1,0 L1,1 L0,1 Z";
// The fixture installs this as SysAccentColor, so every expected accent pixel below is computed
// from a known value.
constexpr TAlphaColor accent = 0xFF0078D7;
// The expected background and icon colours of the light and dark themes, compared against rendered
// pixels.
constexpr TAlphaColor lightBg = 0xFFFBFBFB;
constexpr TAlphaColor darkBg = 0xFF2D2D2D;
constexpr TAlphaColor lightFg = 0xFF1B1B1B;
constexpr TAlphaColor darkFg = 0xFFFFFFFF;

// Sets a known theme for each test and puts the real one back afterwards.
class FlatBtnPaint : public ::testing::Test
{
protected:
    // IsLightTheme and SysAccentColor are process-wide globals, so each test starts from the light
    // theme and this accent, and TearDown restores whatever was there before.
    void SetUp() override
    {
        savedLight = IsLightTheme;
        savedAccent = SysAccentColor;
        IsLightTheme = true;
        SysAccentColor = accent;
    }
    void TearDown() override
    {
        IsLightTheme = savedLight;
        SysAccentColor = savedAccent;
    }

    bool savedLight = true;
    TAlphaColor savedAccent = 0;
};

// The image is b.size() times dpr in device pixels, and setting the ratio makes the widget paint
// in logical coordinates; a 60x60 button at ratio 2 gives 120x120. The transparent fill leaves
// untouched pixels at alpha 0, which WideRainbowUsesTheThinnerStroke counts on.
QImage render(TFMXFlatBtn &b, qreal dpr = 1)
{
    QImage image(b.size() * dpr, QImage::Format_ARGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    b.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void hover(TFMXFlatBtn &b)
{
    // The enter event is sent straight to the button rather than by moving a real cursor, with the
    // local, window and screen positions all at the button's middle.
    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(30, 30));
    QCoreApplication::sendEvent(&b, &enter);
}

void press(TFMXFlatBtn &b)
{
    // Only a press is sent, with no release, so the button is still held down when it is rendered.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(30, 30));
}

// Each colour channel moves linearly from under (opacity 0) to top (opacity 1) and is rounded with
// lround, and the result is always opaque. For example, blend(accent, lightBg, 0.5) gives red 251
// + (0 - 251) * 0.5 = 125.5, which rounds to 126, so the result is 0xFF7EBAE9.
TAlphaColor blend(TAlphaColor top, TAlphaColor under, double opacity)
{
    auto mix = [&](int shift) {
        const int a = (top >> shift) & 0xFF;
        const int b = (under >> shift) & 0xFF;
        return uint32_t(std::lround(b + (a - b) * opacity)) << shift;
    };
    return 0xFF000000 | mix(16) | mix(8) | mix(0);
}

::testing::AssertionResult near(QRgb actual, TAlphaColor expected, int tolerance = 2)
{
    // All four channels are compared, alpha included, and each may differ by at most tolerance.
    // The default of 2 absorbs rounding in antialiased edges.
    for (int shift : {24, 16, 8, 0}) {
        const int a = (actual >> shift) & 0xFF;
        const int e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel " << std::hex << actual << " expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

std::unique_ptr<TFMXFlatBtn> button(TFMXFlatBtnType type, const QString &svg = unitSquare)
{
    // The button has no parent. The type is set before the path, and the path defaults to the unit
    // square.
    auto b = std::make_unique<TFMXFlatBtn>(nullptr);
    b->setFlatBtnType(type);
    b->setSVGData(svg);
    return b;
}

// Share of device pixel p inside the logical span [from, from + size].
double overlap(int p, qreal dpr, double from, double size)
{
    const double lo = std::max(p / dpr, from);
    const double hi = std::min((p + 1) / dpr, from + size);
    return std::max(0.0, hi - lo) * dpr;
}

// Checks the row and the column through the icon's middle: each device
// pixel is the tile colour mixed with the icon colour by its share of the square.
void expectIconSquare(const QImage &image, qreal dpr, double x0, double y0, double side,
                      TAlphaColor tile, TAlphaColor icon)
{
    // Both scans reach two pixels past each edge, where the overlap is 0, so the plain tile around
    // the square is checked too. At dpr 1 with x0 = 17.4 and side 25.2, p runs from 15 to 44 along
    // row 30.
    const int midX = int((x0 + side / 2) * dpr);
    const int midY = int((y0 + side / 2) * dpr);
    for (int p = int(x0 * dpr) - 2; p <= int((x0 + side) * dpr) + 2; ++p)
        EXPECT_TRUE(near(image.pixel(p, midY), blend(icon, tile, overlap(p, dpr, x0, side)), 5))
            << "column " << p;
    for (int p = int(y0 * dpr) - 2; p <= int((y0 + side) * dpr) + 2; ++p)
        EXPECT_TRUE(near(image.pixel(midX, p), blend(icon, tile, overlap(p, dpr, y0, side)), 5))
            << "row " << p;
}

} // namespace

TEST(FlatBtnColors, Brightness)
{
    // Pure red scores higher than pure blue (76.2 against 29.2), so the weighting favours red over
    // blue.
    EXPECT_NEAR(ColorBrightness(0xFF1BA1E2), 128.4, 0.05);
    EXPECT_NEAR(ColorBrightness(0xFFFF0000), 76.2, 0.05);
    EXPECT_NEAR(ColorBrightness(0xFF0000FF), 29.2, 0.05);
    EXPECT_NEAR(ColorBrightness(0x00FF8000), 151.3, 0.05); // alpha ignored
}

TEST(FlatBtnColors, ColorForTheme)
{
    struct Case
    {
        bool light;
        TAlphaColor in, out;
    };
    // The table fixes the rule. In the light theme bright colours are pulled darker (0xFF0000
    // becomes 0xCC0000) while 0x333333 stays. In the dark theme, dark colours are pulled brighter.
    const Case cases[] = {
        {true, 0xFFFF0000, 0xFFCC0000},  {false, 0xFFFF0000, 0xFFFF3333},
        {true, 0xFF1BA1E2, 0xFF1682B6},  {false, 0xFF1BA1E2, 0xFF49B5E9},
        {true, 0xFFF09609, 0xFFC57B07},  {false, 0xFFF09609, 0xFFF8AE3A},
        {true, 0xFF333333, 0xFF333333},  {false, 0xFF800000, 0xFFFF3333},
        {false, 0xFF999999, 0xFF999999}, // lightness exactly 0.6 stays
        {true, 0x80FFFFFF, 0xFF666666},  // a changed colour is opaque
        {false, 0x80FFFFFF, 0x80FFFFFF}, // an unchanged one keeps its alpha
    };
    // This plain TEST has no fixture, so it saves and restores the global itself.
    const bool saved = IsLightTheme;
    for (const Case &c : cases) {
        IsLightTheme = c.light;
        EXPECT_EQ(ColorForTheme(c.in), c.out) << std::hex << c.in << " light " << c.light;
    }
    IsLightTheme = saved;
}

TEST(FlatBtnColors, DimRoundsHalvesToEven)
{
    // Each channel is scaled by the factor and rounded half to even: 0xFF * 0.9 = 229.5 gives 230
    // (0xE6), and 0x66 * 0.9 = 91.8 gives 92 (0x5C).
    EXPECT_EQ(ColorDim(0xFFFF6600, 0.9), 0xFFE65C00u); // 229.5 gives 230
    // An input alpha of 0 still gives an opaque result.
    EXPECT_EQ(ColorDim(0x006666CC, 0.9), 0xFF5C5CB8u);
    EXPECT_EQ(ColorDim(0xFF050703, 0.5), 0xFF020402u); // 2.5, 3.5, 1.5
    EXPECT_EQ(ColorDim(0xFF808080, 2.5), 0xFFFFFFFFu); // clamped
}

TEST_F(FlatBtnPaint, IconCoversItsSquare)
{
    struct Case
    {
        TFMXFlatBtnType type;
        bool pressed;
        qreal dpr;
        double x0, y0, side;
    };
    // Pressing shrinks the icon about the same centre. 17.4 + 25.2/2 and 19.14 + 21.72/2 both give
    // 30, and 21.72 is 0.862 of 25.2. The Double type only moves the centre to x = 65.
    const Case cases[] = {
        {mtMetroSingle, false, 1, 17.4, 17.4, 25.2}, {mtMetroSingle, true, 1, 19.14, 19.14, 21.72},
        {mtMetroDouble, false, 1, 52.4, 17.4, 25.2}, {mtMetroDouble, true, 1, 54.14, 19.14, 21.72},
        {mtMetroSingle, false, 2, 17.4, 17.4, 25.2}, {mtMetroSingle, true, 2, 19.14, 19.14, 21.72},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.type) << " pressed " << c.pressed << " dpr " << c.dpr);
        auto b = button(c.type);
        // The button is pressed before rendering, so the pressed cases capture the shrunken icon.
        if (c.pressed) press(*b);
        expectIconSquare(render(*b, c.dpr), c.dpr, c.x0, c.y0, c.side, FlatBtnBlue, lightFg);
    }
}

TEST_F(FlatBtnPaint, MetroForegroundFollowsBrightness)
{
    struct Case
    {
        TAlphaColor color, icon;
    };
    // Brighter colours (0x1BA1E2 at about 128.4, and orange) get the dark foreground. Red, blue
    // and the rainbow value get white. Pixel (30,30) lies inside the icon square.
    const Case cases[] = {
        {0xFF1BA1E2, lightFg}, {0xFFFF0000, 0xFFFFFFFF},     {0xFF0000FF, 0xFFFFFFFF},
        {0xFFFF8000, lightFg}, {FlatBtnRainbow, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        auto b = button(mtMetroSingle);
        b->setColor(c.color);
        EXPECT_TRUE(near(render(*b).pixel(30, 30), c.icon)) << std::hex << c.color;
    }
}

TEST_F(FlatBtnPaint, FluentWithoutColourUsesTheAccent)
{
    enum State
    {
        rest,
        hovered,
        pressed
    };
    struct Case
    {
        bool light;
        State state;
    };
    // Column 1 is the outer edge and column 5 is inside. At rest both show the theme background.
    // Hover puts half the accent over both. A press fills only the inside with the full accent,
    // leaving the edge at the background.
    const Case cases[] = {{true, rest},  {true, hovered},  {true, pressed},
                          {false, rest}, {false, hovered}, {false, pressed}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "light " << c.light << " state " << c.state);
        IsLightTheme = c.light;
        const TAlphaColor bg = c.light ? lightBg : darkBg;
        auto b = button(mtFluentSingle);
        if (c.state == hovered) hover(*b);
        if (c.state == pressed) press(*b);
        const QImage image = render(*b);
        const TAlphaColor half = blend(accent, bg, 0.5);
        EXPECT_TRUE(near(image.pixel(1, 30), c.state == hovered ? half : bg));
        EXPECT_TRUE(near(image.pixel(5, 30), c.state == rest      ? bg
                                             : c.state == hovered ? half
                                                                  : accent));
        EXPECT_TRUE(near(image.pixel(30, 30), c.light ? lightFg : darkFg));
    }
}

TEST_F(FlatBtnPaint, FluentColouredIconFollowsTheThemeUntilHovered)
{
    struct Case
    {
        bool light;
        TAlphaColor color;
        bool hovered;
        TAlphaColor icon;
    };
    // Before hover, the icon colour is the ColorForTheme result from the table above: 0xF09609
    // becomes 0xFFC57B07 in light, 0x800000 becomes 0xFFFF3333 in dark, and 0x999999 stays. On
    // hover it becomes the theme foreground.
    const Case cases[] = {
        {true, 0xFFF09609, false, 0xFFC57B07},  {true, 0xFFF09609, true, lightFg},
        {false, 0xFF999999, false, 0xFF999999}, {false, 0xFF800000, false, 0xFFFF3333},
        {false, 0xFF800000, true, darkFg},
    };
    for (const Case &c : cases) {
        IsLightTheme = c.light;
        auto b = button(mtFluentSingle);
        b->setColor(c.color);
        if (c.hovered) hover(*b);
        EXPECT_TRUE(near(render(*b).pixel(30, 30), c.icon)) << std::hex << c.color;
    }
}

TEST_F(FlatBtnPaint, FluentLatchedBarAlongTheBottom)
{
    auto b = button(mtFluentSingle);
    // setIsDown latches the button without a mouse press. The expected look is a 3-pixel accent
    // bar on rows 57 to 59 of a 60-pixel button, with row 56 still the background.
    b->setIsDown(true);
    const QImage image = render(*b);
    EXPECT_TRUE(near(image.pixel(30, 56), lightBg));
    for (int y = 57; y < 60; ++y)
        EXPECT_TRUE(near(image.pixel(30, y), accent)) << y;
}

TEST_F(FlatBtnPaint, Win11HoverKeepsAnOpaqueOutline)
{
    auto b = button(mtWin11Single);
    hover(*b);
    // At ratio 2 the outline centred on the edge fills the first device pixel.
    const QImage image = render(*b, 2);
    // Device pixel 0 is fully covered by the outline and pixel 1 shows a half mix. Device pixel
    // (60,60) is the logical centre (30,30), where the icon is.
    EXPECT_TRUE(near(image.pixel(0, 60), FlatBtnBlue));
    EXPECT_TRUE(near(image.pixel(1, 60), blend(FlatBtnBlue, lightBg, 0.5)));
    EXPECT_TRUE(near(image.pixel(60, 60), lightFg));
}

TEST_F(FlatBtnPaint, Win11LatchedLooksPressedWithTheNormalIcon)
{
    auto b = button(mtWin11Single);
    b->setIsDown(true);
    const QImage image = render(*b);
    // Column 2 is still the background and column 6 is the tile. The icon keeps the resting square
    // at 17.4 with side 25.2, not the shrunken pressed one.
    EXPECT_TRUE(near(image.pixel(2, 30), lightBg));
    EXPECT_TRUE(near(image.pixel(6, 30), FlatBtnBlue));
    expectIconSquare(image, 1, 17.4, 17.4, 25.2, FlatBtnBlue, lightFg);
}

TEST_F(FlatBtnPaint, iOSHighlightAndHover)
{
    struct Case
    {
        bool toggle, down, hovered, pressed;
        TAlphaColor icon;
    };
    // For toggle buttons, hover inverts the latched highlight: down or hovered alone gives sky
    // blue, and both or neither give the foreground. For plain buttons, hover highlights. A mouse
    // press gives sky blue even when the toggle is down and hovered.
    const Case cases[] = {
        {true, true, true, false, lightFg},         {true, true, false, false, FlatBtnSkyBlue},
        {true, false, true, false, FlatBtnSkyBlue}, {true, false, false, false, lightFg},
        {false, true, true, false, FlatBtnSkyBlue}, {false, false, true, false, FlatBtnSkyBlue},
        {false, false, false, false, lightFg},      {true, true, true, true, FlatBtnSkyBlue},
    };
    for (const Case &c : cases) {
        auto b = button(mtiOSSingle);
        b->setIsToggle(c.toggle);
        b->setIsDown(c.down);
        if (c.hovered) hover(*b);
        if (c.pressed) press(*b);
        EXPECT_TRUE(near(render(*b).pixel(30, 30), c.icon))
            << c.toggle << c.down << c.hovered << c.pressed;
    }
}

TEST_F(FlatBtnPaint, iOSColourDotMovesWhilePressed)
{
    // With an empty path and a colour text, an iOS button draws a colour dot. The dot covers (9,9)
    // but not (13,13) at rest. Pressed, it covers (11,11) and leaves (7,7), so it moves down and
    // to the right.
    auto b = button(mtiOSSingle, "");
    b->setText("#FF0000");
    QImage image = render(*b);
    EXPECT_TRUE(near(image.pixel(9, 9), 0xFFFF0000));
    EXPECT_TRUE(near(image.pixel(13, 13), lightBg));
    press(*b);
    image = render(*b);
    EXPECT_TRUE(near(image.pixel(11, 11), 0xFFFF0000));
    EXPECT_TRUE(near(image.pixel(7, 7), lightBg));
}

TEST_F(FlatBtnPaint, SwatchShowsItsColourAndTheCheckMarkWhenLatched)
{
    // A text of "#FF0000" fills the tile with that red. When latched, a white check mark replaces
    // the icon. (33,28) stays red when not latched because the square icon is not drawn.
    for (TFMXFlatBtnType type : {mtMetroSingle, mtFluentSingle, mtWin11Single}) {
        for (bool down : {false, true}) {
            auto b = button(type);
            b->setText("#FF0000");
            b->setIsDown(down);
            const QImage image = render(*b);
            EXPECT_TRUE(near(image.pixel(5, 30), 0xFFFF0000)) << int(type);
            // A point on the check mark's long stroke; the square icon is not drawn.
            EXPECT_TRUE(near(image.pixel(33, 28), down ? 0xFFFFFFFF : 0xFFFF0000))
                << int(type) << " down " << down;
        }
    }
}

TEST_F(FlatBtnPaint, RainbowStripesAndTheirDimming)
{
    // The second colour of each pair is ColorDim of the first by 0.9, as in DimRoundsHalvesToEven.
    // For example, 0xFF6600 becomes 0xE65C00. Hover should show the dimmed colour.
    const TAlphaColor stripes[7][2] = {
        {0xFFFF0000, 0xFFE60000}, {0xFFFF6600, 0xFFE65C00}, {0xFFFFFF00, 0xFFE6E600},
        {0xFF00FF00, 0xFF00E600}, {0xFF0000FF, 0xFF0000E6}, {0xFF6666CC, 0xFF5C5CB8},
        {0xFFFF00FF, 0xFFE600E6},
    };
    for (bool hovered : {false, true}) {
        for (TFMXFlatBtnType type : {mtMetroSingle, mtFluentSingle, mtWin11Single}) {
            auto b = button(type, "");
            // Metro shows the rainbow colour as such; the others only in swatch
            // mode, whose caption covers the lower stripes' sample points.
            int stripeCount = 7;
            if (type == mtMetroSingle) {
                b->setColor(FlatBtnRainbow);
            } else {
                b->setText("#00000001");
                stripeCount = 4;
            }
            if (hovered) hover(*b);
            const QImage image = render(*b);
            for (int k = 1; k <= stripeCount; ++k) {
                // The integer division places the points on the diagonal at 4, 12, 21, 30 and so
                // on up to 55 for k = 7. Each stripe is checked with a tolerance of 1.
                const int p = 30 * (2 * k - 1) / 7; // on stripe k's centre line
                EXPECT_TRUE(near(image.pixel(p, p), stripes[k - 1][hovered], 1))
                    << int(type) << " stripe " << k << " hovered " << hovered;
            }
        }
    }
}

TEST_F(FlatBtnPaint, RainbowOnlyInSwatchModeForFluentAndWin11)
{
    for (TFMXFlatBtnType type : {mtFluentSingle, mtWin11Single}) {
        auto b = button(type, "");
        b->setColor(FlatBtnRainbow);
        // Icon mode: the alpha of 0 stands for the accent, shown on hover.
        hover(*b);
        // The empty path leaves the centre without an icon, so (30,30) shows only the hover fill.
        EXPECT_TRUE(near(render(*b).pixel(30, 30), blend(accent, lightBg, 0.5))) << int(type);
    }
}

TEST_F(FlatBtnPaint, WideRainbowUsesTheThinnerStroke)
{
    auto b = button(mtMetroDouble, "");
    b->setColor(FlatBtnRainbow);
    const QImage image = render(*b);
    // Stripe 4 crosses the middle row alone between x = 40 and x = 90; its
    // horizontal extent is the stroke 2H/(7 sqrt 5) over the sine of its slope.
    double covered = 0;
    for (int x = 40; x < 90; ++x)
        covered += qAlpha(image.pixel(x, 30)) / 255.0;
    // The stroke is 120 / (7 * sqrt 5), about 7.67. Its width along the row is 7.67 * hypot(60,
    // 130) / 60, about 18.3 pixels. The sum of alpha counts this coverage only because pixels
    // outside the stripes stay transparent.
    const double stroke = 2 * 60 / (7 * std::sqrt(5.0));
    EXPECT_NEAR(covered, stroke * std::hypot(60.0, 130.0) / 60, 0.3);
}

TEST_F(FlatBtnPaint, DisabledVeil)
{
    struct Case
    {
        TFMXFlatBtnType type;
        TAlphaColor veiled;
    };
    // The expected veil is 10% black over the tile or background for Metro, Fluent and Win11, and
    // half sky blue over the background for iOS, sampled at (5,30).
    const Case cases[] = {
        {mtMetroSingle, blend(0xFF000000, FlatBtnBlue, 0.1)},
        {mtFluentSingle, blend(0xFF000000, lightBg, 0.1)},
        {mtWin11Single, blend(0xFF000000, lightBg, 0.1)},
        {mtiOSSingle, blend(FlatBtnSkyBlue, lightBg, 0.5)},
    };
    for (const Case &c : cases) {
        auto b = button(c.type);
        b->setEnabled(false);
        EXPECT_TRUE(near(render(*b).pixel(5, 30), c.veiled)) << int(c.type);
    }
}

TEST_F(FlatBtnPaint, DisabledParentLeavesNoVeil)
{
    QWidget parent;
    // The button has no type or path set. It reports disabled through its parent, yet still
    // renders its tile as plain FlatBtnBlue.
    TFMXFlatBtn b(&parent);
    parent.setEnabled(false);
    ASSERT_FALSE(b.isEnabled());
    EXPECT_TRUE(near(render(b).pixel(5, 30), FlatBtnBlue));
}

TEST_F(FlatBtnPaint, CaptionSitsInTheLowerLeftBox)
{
    auto b = button(mtMetroSingle, "");
    b->setText("Open");
    const QImage image = render(*b);
    int inked = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            // A pixel counts as inked when any channel differs from the tile by more than 8. Every
            // inked pixel must lie in x 6 to 53 and y 30 to 56.
            if (near(image.pixel(x, y), FlatBtnBlue, 8)) continue;
            ++inked;
            EXPECT_TRUE(x >= 6 && x < 54 && y >= 30 && y < 57) << x << "," << y;
        }
    }
    // Requiring at least 20 inked pixels keeps a caption that was never drawn from passing.
    EXPECT_GT(inked, 20);
}

TEST_F(FlatBtnPaint, EvenOddRuleCutsHoles)
{
    // Both squares wind the same way: only the even-odd rule leaves the hole.
    auto b = button(mtMetroSingle,
                    "M0,0 L1,0 L1,1 L0,1 Z M0.25,0.25 L0.75,0.25 L0.75,0.75 L0.25,0.75 Z");
    const QImage image = render(*b);
    // Pixel 19 sits at unit (19 - 17.4) / 25.2, about 0.06, inside the ring. Pixel 30 sits at 0.5,
    // inside the hole.
    EXPECT_TRUE(near(image.pixel(19, 30), lightFg));
    EXPECT_TRUE(near(image.pixel(30, 30), FlatBtnBlue));
}

TEST_F(FlatBtnPaint, EveryIconOfTheProgramDraws)
{
    struct Case
    {
        const char *name;
        const char *path;
        QPointF inside, outside; // unit coordinates
    };
    const Case cases[] = {
        {"open", SVGOpen, {0.03, 0.5}, {0.5, 0.6}},
        // The outer outline starts with 4.172E-7.
        {"save", SVGSave, {0.03, 0.5}, {0.5, 0.7}},
        {"about", SVGAbout, {0.5, 0.05}, {0.25, 0.5}},
        {"corner top left", SVGCornerTopLeft, {0.11, 0.5}, {0.5, 0.05}},
        {"corner bottom right", SVGCornerBottomRight, {0.89, 0.5}, {0.5, 0.95}},
        {"check mark", CheckMarkPath, {0.64, 0.44}, {0.2, 0.2}},
    };
    for (const Case &c : cases) {
        // A large button leaves no doubt about which pixel a unit point is in.
        auto b = button(mtMetroSingle, c.path);
        b->resize(600, 600);
        const QImage image = render(*b);
        // In a 600-pixel button the unit square starts at 174 (0.29 * 600) with side 252 (0.42 *
        // 600). For example, (0.5, 0.5) maps to (300, 300), and 0.03 maps to 181.
        auto at = [](QPointF u) { return QPoint(int(174 + 252 * u.x()), int(174 + 252 * u.y())); };
        EXPECT_TRUE(near(image.pixel(at(c.inside)), lightFg)) << c.name;
        EXPECT_TRUE(near(image.pixel(at(c.outside)), FlatBtnBlue)) << c.name;
    }
}
