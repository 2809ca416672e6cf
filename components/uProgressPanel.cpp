/*
 * Draws a progress panel as a child of the area's window and keeps it centred over the area. The
 * constructor uses the layout's left margin to place the Cancel button to the right of a fixed
 * text column. paintEvent takes the text and bar width from the button's actual x, so the column
 * shrinks when place narrows the panel to fit the area. showProgress stores the text and the
 * clamped share, places and raises the panel only when it was hidden, and repaints. The event
 * filter on the area places the panel again on each resize or move of the area.
 */
#include "components/uProgressPanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The panel's insides, in device-independent units.
constexpr int Padding = 14;
constexpr int Gap = 12;        // between the text and the button
constexpr int BarHeight = 3;   // under the text
constexpr int TextWidth = 320; // room for a long file name before it is elided
constexpr qreal CornerRadius = 6;

} // namespace

// area must not be null, because the parent is taken from area->window() before any check.
ProgressPanel::ProgressPanel(QWidget *area, const QString &cancelText)
    : QWidget(area->window()), area(area), cancel(new QPushButton(cancelText, this))
{
    cancel->setObjectName(QStringLiteral("progressCancel"));
    connect(cancel, &QPushButton::clicked, this, &ProgressPanel::cancelled);
    auto *layout = new QHBoxLayout(this);
    // The left margin reserves Padding, the text column and Gap, so at full width the button
    // starts at x = 14 + 320 + 12 = 346.
    layout->setContentsMargins(Padding + TextWidth + Gap, Padding, Padding, Padding);
    layout->addWidget(cancel);
    hide();
    // The panel is not a child of the area, so it learns of the area's moves and resizes only
    // through this filter.
    area->installEventFilter(this);
}

void ProgressPanel::showProgress(const QString &text, double done)
{
    line = text;
    // Out-of-range values are clamped: 1.4 becomes 1 and -0.2 becomes 0.
    share = std::clamp(done, 0.0, 1.0);
    // Only a hidden panel is placed and raised here; later calls just repaint and leave the
    // geometry to the event filter.
    if (isHidden()) {
        place();
        raise();
        show();
    }
    update();
}

void ProgressPanel::setColors(QColor background, QColor border, QColor ink, QColor accent)
{
    this->background = background;
    this->border = border;
    this->ink = ink;
    this->accent = accent;
    update();
}

QSize ProgressPanel::sizeHint() const
{
    // Inside, the panel is as tall as the taller of two things: the text line plus half a gap and
    // the bar, or the button.
    const int inside =
        std::max(fontMetrics().height() + Gap / 2 + BarHeight, cancel->sizeHint().height());
    return {Padding + TextWidth + Gap + cancel->sizeHint().width() + Padding, 2 * Padding + inside};
}

// Centred over the area, no wider than it.
void ProgressPanel::place()
{
    const QSize hint = sizeHint();
    // The area's rectangle in window coordinates, because the panel is a child of the window, not
    // of the area.
    const QRect over(area->mapTo(window(), QPoint(0, 0)), area->size());
    // Only the width is cut to the area, never the height. For example, a 500-wide hint over a
    // 400-wide area gives width 400 at offset 0.
    const int width = std::min(hint.width(), over.width());
    setGeometry(over.x() + (over.width() - width) / 2,
                over.y() + (over.height() - hint.height()) / 2, width, hint.height());
}

void ProgressPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius,
                            CornerRadius);

    // Taken from the button's laid-out x, so a narrower panel narrows the text and the bar. The
    // value stops at 0 when even the button does not fit.
    const int textWidth = std::max(0, cancel->x() - Gap - Padding);
    const QFontMetrics metrics = fontMetrics();
    // Centres the block of text, half gap and bar vertically in the panel.
    const int top = (height() - metrics.height() - Gap / 2 - BarHeight) / 2;
    painter.setPen(ink);
    painter.drawText(QRect(Padding, top, textWidth, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(line, Qt::ElideMiddle, textWidth));
    // The bar: its track in the border's colour, what is done in the accent.
    const QRectF track(Padding, top + metrics.height() + Gap / 2, textWidth, BarHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(border);
    painter.drawRoundedRect(track, BarHeight / 2.0, BarHeight / 2.0);
    painter.setBrush(accent);
    // The done part spans the track's width times share: 0.25 of a 200-wide track is 50.
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * share, BarHeight)),
                            BarHeight / 2.0, BarHeight / 2.0);
}

bool ProgressPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == area && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QWidget::eventFilter(watched, event);
}
