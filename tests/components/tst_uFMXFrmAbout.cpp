/*
 * Checks the About dialog: its version label, its texts under English and Japanese locale
 * environments, its look under either program style sheet, its modal opening and closing, its
 * link, and its layout. The locale helpers are held for a test's whole scope, because the dialog
 * reads its texts when it is constructed. Modal runs are driven by answerModal, which handles the
 * window while Execute blocks. The look depends on two pieces of global state, IsLightTheme and
 * the application style sheet, which applyLook sets and TearDown resets.
 */
#include "components/uFMXFrmAbout.h"

#include "components/uFMXTheme.h"
#include "components/uRectangle.h"
#include "tests/support/answerModal.h"
#include "tests/support/localeEnvironment.h"
#include "tests/support/urlCatcher.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One theme's expectations: the style sheet and background resources to use, the fills of the top
// and bottom bars (alpha 0x88, so half-transparent), and the link colour.
struct LookCase
{
    bool light;
    const char *styleSheet;
    const char *background;
    QRgb topFill;
    QRgb bottomFill;
    QRgb linkColor;
};

const LookCase Looks[] = {
    {true, ":/WIN11LIGHT", ":/ABOUT_SKINW", 0x88222222, 0x88888888, 0xFF0000FF},
    {false, ":/WIN11DARK", ":/ABOUT_SKINB", 0x88444444, 0x88222222, 0xFFAAAAFF},
};

template <typename T> T *child(QWidget *dialog, const char *name)
{
    // A child missing by object name is reported as a failure that names it.
    T *found = dialog->findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString text(QWidget *dialog, const char *label)
{
    return child<QLabel>(dialog, label)->text();
}

QImage shown(QWidget *dialog, const char *image)
{
    return child<QLabel>(dialog, image)->pixmap().toImage();
}

QImage resource(const char *name)
{
    // Both the resource and the shown pixmap are converted to premultiplied ARGB32, so the
    // comparison does not depend on the format either image was loaded in.
    return QImage(QLatin1String(name)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Checks the look the dialog shows against one column of the theme table.
void expectLook(QWidget *dialog, const LookCase &look)
{
    SCOPED_TRACE(look.light ? "light" : "dark");
    EXPECT_EQ(child<RectangleShape>(dialog, "RectTop")->fill().rgba(), look.topFill);
    EXPECT_EQ(child<RectangleShape>(dialog, "RectBottom")->fill().rgba(), look.bottomFill);
    QLabel *link = child<QLabel>(dialog, "LbURL");
    // The style sheet reaches the label's palette when the label is polished, so polishing first
    // makes the colour read below reflect the sheet.
    link->ensurePolished();
    EXPECT_EQ(link->palette().color(QPalette::WindowText).rgba(), look.linkColor);
    EXPECT_EQ(shown(dialog, "Image2").convertToFormat(QImage::Format_ARGB32_Premultiplied),
              resource(look.background));
    EXPECT_EQ(shown(dialog, "Image1").convertToFormat(QImage::Format_ARGB32_Premultiplied),
              resource(":/ABOUT_ICN60"));
}

// Installs one of the program's style sheets for the application, as the main
// window does, and restores the theme state afterwards.
class AboutTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The style sheet is application-wide and outlives the dialog, so it is cleared along with
        // the theme flag.
        qApp->setStyleSheet(QString());
        IsLightTheme = true;
    }

    static void applyLook(const LookCase &look)
    {
        // The theme flag is set before the sheet is installed. A sheet that fails to open ends
        // applyLook early through the assertion.
        IsLightTheme = look.light;
        QFile sheet(QLatin1String(look.styleSheet));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
};

} // namespace

TEST(VersionLabelText, ShowsTheVersionOrTheFallback)
{
    EXPECT_EQ(VersionLabelText(QStringLiteral("2.10.0.0")), QStringLiteral("Ver.2.10.0.0"));
    // An empty version falls back to "Ver.1.0".
    EXPECT_EQ(VersionLabelText(QString()), QStringLiteral("Ver.1.0"));
}

TEST_F(AboutTest, EnglishTexts)
{
    const auto user = englishUser();
    TFMXFrmAbout dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About this program"));
    EXPECT_EQ(text(&dialog, "LbTitle"), QStringLiteral("RELIEVA"));
    EXPECT_EQ(text(&dialog, "LbVersion"), QStringLiteral("Ver." RELIEVA_PROJECT_VERSION));
    EXPECT_EQ(text(&dialog, "LbProduct"), QStringLiteral("HOLVENA WORKS"));
    EXPECT_EQ(text(&dialog, "LbURL"), QStringLiteral("https://relieva.example/en/"));
    // The shown URL must also equal ProductPageURL() under the same locale.
    EXPECT_EQ(text(&dialog, "LbURL"), ProductPageURL());
}

TEST_F(AboutTest, JapaneseTexts)
{
    const auto user = japaneseUser();
    TFMXFrmAbout dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("このプログラムについて"));
    EXPECT_EQ(text(&dialog, "LbTitle"), QStringLiteral("RELIEVA"));
    EXPECT_EQ(text(&dialog, "LbVersion"), QStringLiteral("Ver." RELIEVA_PROJECT_VERSION));
    EXPECT_EQ(text(&dialog, "LbProduct"), QStringLiteral("HOLVENA WORKS"));
    EXPECT_EQ(text(&dialog, "LbURL"), QStringLiteral("https://relieva.example/ja/"));
    EXPECT_EQ(text(&dialog, "LbURL"), ProductPageURL());
}

TEST_F(AboutTest, TextsAreFixedAtCreation)
{
    // The Japanese environment lives only until reset, and the English one is installed after the
    // dialog exists. Both openings must still show Japanese, so the texts are fixed at creation.
    auto user = std::make_optional<LocaleEnvironment>(
        std::array<const char *, 3>{nullptr, nullptr, "ja_JP.UTF-8"});
    TFMXFrmAbout dialog;
    user.reset();
    const auto english = englishUser();
    for (int opening = 0; opening < 2; ++opening) {
        // The handler runs on the modal window while Execute blocks, and clicking OK ends the run.
        answerModal([](QWidget *modal) {
            EXPECT_EQ(modal->windowTitle(), QStringLiteral("このプログラムについて"));
            EXPECT_EQ(text(modal, "LbURL"), QStringLiteral("https://relieva.example/ja/"));
            QTest::mouseClick(child<QPushButton>(modal, "ButtonOK"), Qt::LeftButton);
        });
        dialog.Execute();
    }
}

TEST_F(AboutTest, ThemeUpdateAppliesEitherLook)
{
    TFMXFrmAbout dialog;
    for (const LookCase &look : Looks) {
        applyLook(look);
        dialog.ThemeUpdate();
        expectLook(&dialog, look);
    }
}

TEST_F(AboutTest, EveryOpeningAppliesTheCurrentLookAndEitherCloseEndsIt)
{
    TFMXFrmAbout dialog;
    // Each Execute must show the look current at that opening. The second run closes through
    // close() instead of OK and must still leave the dialog hidden.
    applyLook(Looks[0]);
    answerModal([](QWidget *modal) {
        expectLook(modal, Looks[0]);
        QTest::mouseClick(child<QPushButton>(modal, "ButtonOK"), Qt::LeftButton);
    });
    dialog.Execute();

    applyLook(Looks[1]);
    answerModal([](QWidget *modal) {
        expectLook(modal, Looks[1]);
        modal->close();
    });
    dialog.Execute();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AboutTest, TheLinkOpensThePageItShows)
{
    for (bool japanese : {false, true}) {
        const auto user = japanese ? japaneseUser() : englishUser();
        // UrlCatcher records every https URL the program asks to open. Clicking the link must open
        // exactly the shown URL, and only once.
        UrlCatcher browser(QStringLiteral("https"));
        TFMXFrmAbout dialog;
        answerModal([](QWidget *modal) {
            QTest::mouseClick(child<QLabel>(modal, "LbURL"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(modal, "ButtonOK"), Qt::LeftButton);
        });
        dialog.Execute();
        EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(text(&dialog, "LbURL"))}) << japanese;
    }
}

TEST_F(AboutTest, BarsAndRowsShareTheClientArea)
{
    TFMXFrmAbout dialog;
    // Showing the dialog applies its layout, so the geometries below are final.
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(512, 256));
    EXPECT_EQ(child<QWidget>(&dialog, "Image2")->geometry(), QRect(0, 0, 512, 256));
    EXPECT_EQ(child<QWidget>(&dialog, "RectTop")->geometry(), QRect(0, 0, 512, 60));
    EXPECT_EQ(child<QWidget>(&dialog, "RectBottom")->geometry(), QRect(0, 216, 512, 40));
    // 156 pixels in the proportion 27.8 : 23.1 : 24.5.
    const int rows[] = {child<QWidget>(&dialog, "LbVersion")->height(),
                        child<QWidget>(&dialog, "LbProduct")->height(),
                        child<QWidget>(&dialog, "LbURL")->height()};
    EXPECT_NEAR(rows[0], 57.5, 1.0);
    EXPECT_NEAR(rows[1], 47.8, 1.0);
    EXPECT_NEAR(rows[2], 50.7, 1.0);
    EXPECT_EQ(rows[0] + rows[1] + rows[2], 156);
}
