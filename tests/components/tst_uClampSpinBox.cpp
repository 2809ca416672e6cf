/*
 * Tests a spin box that holds typed text to its range only when an edit is committed. Each case
 * builds a real window in which a second widget can take the focus, selects and replaces the text
 * by key clicks, then commits by Enter, focus loss or an arrow step. It then checks both the value
 * and the shown text. Further tests check that valueChanged fires once at commit and not per key,
 * that text which is no number keeps the old value, and that degree input is turned into cells
 * through a callback given for one axis.
 */
#include "components/uClampSpinBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The four ways a test ends an edit; the value is only checked after one of them.
enum class Commit
{
    Enter,
    FocusLoss,
    StepUp,
    StepDown
};

// One table row: the range the box gets, the keys typed, how the edit is committed, and the value
// and text expected after the commit.
struct ClampCase
{
    int minimum;
    int maximum;
    const char *typed;
    Commit commit;
    int expected;
};

// A spin box beside a second widget that can take the focus from it.
struct SpinBoxWindow
{
    QWidget window;
    // Both widgets are reparented to window by the layout in the constructor, so window deletes
    // them and the struct never frees them itself.
    ClampSpinBox *spin = new ClampSpinBox;
    QLineEdit *other = new QLineEdit;

    // The window is shown and made active before setFocus, so the spin box really holds the focus;
    // Commit::FocusLoss depends on that focus being there to take away.
    SpinBoxWindow(int minimum, int maximum)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(spin);
        layout->addWidget(other);
        spin->setRange(minimum, maximum);
        window.show();
        QApplication::setActiveWindow(&window);
        spin->setFocus();
    }

    void type(const QString &text)
    {
        // Selecting everything first makes the typed keys replace the text already shown (the
        // minimum after setRange) instead of joining it.
        spin->selectAll();
        QTest::keyClicks(spin, text);
    }

    void commit(Commit how)
    {
        switch (how) {
        case Commit::Enter:
            QTest::keyClick(spin, Qt::Key_Return);
            break;
        case Commit::FocusLoss:
            // No key reaches the spin box here: moving the focus to the line edit is what commits
            // the edit.
            other->setFocus();
            break;
        case Commit::StepUp:
            QTest::keyClick(spin, Qt::Key_Up);
            break;
        case Commit::StepDown:
            QTest::keyClick(spin, Qt::Key_Down);
            break;
        }
    }
};

} // namespace

TEST(TClampSpinBox, TypedValuesAreHeldToTheNearerLimitOnCommit)
{
    // Worked cases: "12000" in 0..10800 ends at 10800 however it is committed; "500" is inside the
    // range, so Down commits it and then steps to 499; a number far beyond int range still ends at
    // the maximum 4800; "-5" ends at the minimum 0.
    const ClampCase cases[] = {
        {0, 10800, "12000", Commit::Enter, 10800},
        {0, 10800, "12000", Commit::FocusLoss, 10800},
        {0, 10800, "12000", Commit::StepUp, 10800},
        {0, 10800, "12000", Commit::StepDown,
         10800}, // a step on text beyond the range only commits it
        {0, 10800, "500", Commit::StepDown, 499},
        {0, 4800, "99999999999999999999999", Commit::Enter, 4800},
        {0, 4800, "-5", Commit::Enter, 0},
        {-32768, 32767, "-40000", Commit::FocusLoss, -32768},
        {-32768, 32767, "40000", Commit::Enter, 32767},
        {-32768, 32767, "-123", Commit::Enter, -123},
        {100, 200, "5", Commit::Enter, 100},
    };
    for (const ClampCase &c : cases) {
        // Labels any failure with the typed text, the range and the commit, which is printed as
        // its enum's integer.
        SCOPED_TRACE(testing::Message() << c.typed << " in " << c.minimum << ".." << c.maximum
                                        << ", commit " << static_cast<int>(c.commit));
        // A fresh window for each case, so no value, text or focus carries over from the case
        // before.
        SpinBoxWindow box(c.minimum, c.maximum);
        box.type(QString::fromLatin1(c.typed));
        box.commit(c.commit);
        EXPECT_EQ(box.spin->value(), c.expected);
        // The text is checked as well, so the shown digits must be rewritten to the held value and
        // not left as typed.
        EXPECT_EQ(box.spin->text(), QString::number(c.expected));
    }
}

TEST(TClampSpinBox, ReportsAChangeOnCommitNotPerKeystroke)
{
    SpinBoxWindow box(0, 10800);
    QSignalSpy changes(box.spin, &QSpinBox::valueChanged);
    box.type(QStringLiteral("1234"));
    // Four keystrokes, and still no signal: typing alone must not report a change.
    EXPECT_EQ(changes.count(), 0);
    box.commit(Commit::Enter);
    ASSERT_EQ(changes.count(), 1);
    // first() is the argument list of the first emission, and its first entry is the new int
    // value.
    EXPECT_EQ(changes.first().first().toInt(), 1234);
}

TEST(TClampSpinBox, TextThatIsNoNumberKeepsThePreviousValue)
{
    SpinBoxWindow box(0, 10800);
    box.spin->setValue(42);
    // A lone minus sign is text that parses as no number, so committing it must leave 42.
    box.type(QStringLiteral("-"));
    box.commit(Commit::Enter);
    EXPECT_EQ(box.spin->value(), 42);
}

// Degrees become the cell the box is told, on its own axis only; a box told
// nothing takes whole numbers alone.
TEST(TClampSpinBox, DegreesTypedBecomeCells)
{
    const struct
    {
        ClampSpinBox::Degrees axis;
        const char *typed;
        int expected; // 42: refused, the value before
    } cases[] = {
        {ClampSpinBox::Degrees::Across, "11.5°", 115},
        {ClampSpinBox::Degrees::Across, "11.57E", 115},
        {ClampSpinBox::Degrees::Across, "3 w", 0}, // -30, held to the range
        {ClampSpinBox::Degrees::Down, "57.3N", 573},
        {ClampSpinBox::Degrees::Down, "12.2s", 0},
        {ClampSpinBox::Degrees::Down, "57.3E", 42},
        {ClampSpinBox::Degrees::Across, "99°", 900}, // beyond the range
        {ClampSpinBox::Degrees::Across, "80°", 42},  // no cell for it
        {ClampSpinBox::Degrees::Across, "1.5", 42},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        SpinBoxWindow box(0, 900);
        box.spin->setValue(42);
        // The callback turns degrees into a cell as floor(d*10) and refuses exactly 80. For
        // example, "11.57E" gives floor(115.7) = 115, "3 w" gives -30 and is held to 0, and "99°"
        // gives 990 and is held to 900. "57.3E" on the Down axis is refused, so 42 stays.
        box.spin->setDegrees(c.axis, [](double d) -> std::optional<int> {
            if (d == 80) return std::nullopt;
            return int(std::floor(d * 10));
        });
        box.type(QString::fromUtf8(c.typed));
        box.commit(Commit::Enter);
        EXPECT_EQ(box.spin->value(), c.expected);
    }
    // This box never gets setDegrees, so the same text goes through the box's ordinary handling.
    SpinBoxWindow plain(0, 900);
    plain.spin->setValue(42);
    plain.type(QStringLiteral("11.5°"));
    plain.commit(Commit::Enter);
    EXPECT_EQ(plain.spin->value(), 115); // the point and the sign refused as typed
}
