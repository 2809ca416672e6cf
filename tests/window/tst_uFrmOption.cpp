/*
 * Drives the layout dialog for raw elevation grids through its modal loop and checks the four BIL
 * globals it leaves behind. Each test presets BILBigEndian, BILWidth, BILHeight and BILNoData,
 * queues an answer with answerModal, then calls Execute so that the answer acts on the open
 * dialog. The fixture then reads the globals back as one Layout for a single comparison. OK keeps
 * the shown or edited values, and the other ways of closing tested here give the Cancelled layout.
 * Further tests pin the dialog's fixed geometry and its tab order.
 */
#include "mainwindow/uFrmOption.h"

#include "elevation/uFMXBILUtils.h"
#include "tests/support/answerModal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// The four values the dialog hands back, compared as one so that a failure prints all of them
// through operator<<.
struct Layout
{
    bool bigEndian;
    int32_t width;
    int32_t height;
    int32_t noData;

    bool operator==(const Layout &) const = default;
};

// Prints HgtDefaults, for example, as "big 1201x1201 missing -32768", which SCOPED_TRACE and the
// failure messages show.
std::ostream &operator<<(std::ostream &out, const Layout &l)
{
    return out << (l.bigEndian ? "big" : "little") << ' ' << l.width << 'x' << l.height
               << " missing " << l.noData;
}

// The smallest int16_t, -32768, is the missing-value mark that both presets carry.
constexpr int16_t Missing = std::numeric_limits<int16_t>::min();
constexpr Layout HgtDefaults{true, 1201, 1201, Missing};
constexpr Layout OtherDefaults{false, 10800, 4800, Missing};
// What the loader finds after any close other than OK, whatever was preset or typed: width -1 and
// height 0.
constexpr Layout Cancelled{false, -1, 0, Missing};

Layout globals()
{
    return {BILBigEndian, BILWidth, BILHeight, BILNoData};
}

class FrmOptionTest : public testing::Test
{
protected:
    // Built once per test and reused by every execute call in it, as the loops below do.
    TFrmOption dialog;

    // Pre-sets the globals as the loader does, runs the dialog with the user's
    // answer, and returns what the loader then finds.
    Layout execute(const Layout &preset, std::function<void(QWidget *)> answer)
    {
        // Written before the answer is queued and the dialog runs, because the dialog shows these
        // values when it opens.
        BILBigEndian = preset.bigEndian;
        BILWidth = preset.width;
        BILHeight = preset.height;
        BILNoData = preset.noData;
        answerModal(std::move(answer));
        dialog.Execute();
        return globals();
    }

    // Finds a control by object name; when there is none, it records a failure naming the control
    // but lets the test go on.
    template <typename T> static T *child(QWidget *modal, const char *name)
    {
        T *found = modal->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void click(QWidget *modal, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(modal, button), Qt::LeftButton);
    }

    // Selecting all first makes the typed text replace the value instead of adding to it, and
    // focus is set so the keys reach the box as a user's typing would.
    static void type(QWidget *modal, const char *spinBox, const char *text)
    {
        auto *spin = child<QSpinBox>(modal, spinBox);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QString::fromLatin1(text));
    }
};

} // namespace

// OK with no edits must leave either preset unchanged, whether the HGT or the other defaults were
// loaded.
TEST_F(FrmOptionTest, OkAtOnceKeepsThePresetOfEitherExtension)
{
    for (const Layout &preset : {HgtDefaults, OtherDefaults}) {
        SCOPED_TRACE(testing::Message() << preset);
        EXPECT_EQ(execute(preset, [](QWidget *modal) { click(modal, "btOK"); }), preset);
    }
}

TEST_F(FrmOptionTest, ShowsThePresetInItsControls)
{
    execute(HgtDefaults, [](QWidget *modal) {
        EXPECT_EQ(child<QComboBox>(modal, "ComboBox1")->currentText(),
                  QStringLiteral("Signed 16bit big-endian"));
        EXPECT_EQ(child<QSpinBox>(modal, "SpinBox1")->value(), 1201);
        EXPECT_EQ(child<QSpinBox>(modal, "SpinBox2")->value(), 1201);
        EXPECT_EQ(child<QSpinBox>(modal, "SpinBox3")->value(), Missing);
        click(modal, "btCancel");
    });
}

TEST_F(FrmOptionTest, OkTakesTheEditedLayout)
{
    const Layout result = execute(HgtDefaults, [](QWidget *modal) {
        child<QComboBox>(modal, "ComboBox1")->setCurrentIndex(0);
        type(modal, "SpinBox1", "3601");
        type(modal, "SpinBox2", "1800");
        type(modal, "SpinBox3", "-9999");
        click(modal, "btOK");
    });
    EXPECT_EQ(result, (Layout{false, 3601, 1800, -9999}));
}

// The Cancel button, Escape and closing the window must each give the same result.
TEST_F(FrmOptionTest, EveryOtherCloseIsACancel)
{
    const std::function<void(QWidget *)> closes[] = {
        [](QWidget *modal) { click(modal, "btCancel"); },
        [](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); },
        [](QWidget *modal) { modal->close(); },
    };
    for (const auto &close : closes) {
        EXPECT_EQ(execute(HgtDefaults, close), Cancelled);
        // A value already edited is dropped as well.
        EXPECT_EQ(execute(OtherDefaults,
                          [&close](QWidget *modal) {
                              // The height is edited to 100 before the close, so a cancel must
                              // drop an edit as well as the preset.
                              type(modal, "SpinBox2", "100");
                              close(modal);
                          }),
                  Cancelled);
    }
}

// Every typed value here is out of the range the expected result allows, and Return in the last
// box, SpinBox1, accepts; the expected result is OtherDefaults unchanged.
TEST_F(FrmOptionTest, TypedSizesBeyondTheStorageAreHeldToTheMaximum)
{
    const Layout result = execute(OtherDefaults, [](QWidget *modal) {
        type(modal, "SpinBox2", "99999");
        type(modal, "SpinBox3", "-70000");
        type(modal, "SpinBox1", "12000");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(result, (Layout{false, 10800, 4800, Missing}));
}

// The dialog has a fixed size of 322 x 204, and each control's rectangle is checked against it.
TEST_F(FrmOptionTest, EveryControlKeepsItsPlace)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.minimumSize(), QSize(322, 204));
    EXPECT_EQ(dialog.maximumSize(), QSize(322, 204));
    const struct
    {
        const char *name;
        QRect place; // in the dialog's coordinates
    } places[] = {
        {"Label1", {16, 19, 73, 17}},     {"ComboBox1", {121, 15, 168, 22}},
        {"Label2", {16, 56, 73, 17}},     {"SpinBox1", {121, 53, 168, 22}},
        {"Label3", {16, 93, 73, 17}},     {"SpinBox2", {121, 91, 168, 22}},
        {"Label4", {16, 131, 73, 17}},    {"SpinBox3", {121, 129, 168, 22}},
        {"btCancel", {180, 167, 60, 30}}, {"btOK", {254, 167, 60, 30}},
    };
    for (const auto &p : places) {
        const auto *w = dialog.findChild<QWidget *>(QLatin1String(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        // mapTo gives the top-left corner relative to the dialog even when a control sits inside a
        // nested widget.
        EXPECT_EQ(QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()), p.place) << p.name;
    }
}

TEST_F(FrmOptionTest, FocusMovesInTheDialogsOrder)
{
    execute(OtherDefaults, [](QWidget *modal) {
        QStringList order;
        child<QComboBox>(modal, "ComboBox1")->setFocus();
        // Six Tabs starting from the combo box, one for each focusable control; the expected order
        // reaches SpinBox2 and SpinBox3 before SpinBox1.
        for (int i = 0; i < 6; ++i) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            // A spin box hands the focus to its inner text box.
            if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus->parentWidget())) focus = spin;
            order << focus->objectName();
            // Tab goes to the real focus widget, which is the spin box's inner editor, not the
            // spin box itself.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(order, (QStringList{"ComboBox1", "SpinBox2", "SpinBox3", "SpinBox1", "btOK",
                                      "btCancel"}));
        click(modal, "btCancel");
    });
}
