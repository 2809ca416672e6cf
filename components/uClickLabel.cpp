/*
 * Emits clicked only for a left button released inside the label, so a press dragged off it does
 * nothing.
 */
#include "components/uClickLabel.h"

#include <QMouseEvent>

ClickLabel::ClickLabel(QWidget *AOwner) : QLabel(AOwner) {}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
