/*
 * A widget that draws its SVG path data stretched over its whole rectangle, through an
 * SvgIconCache that setData empties whenever the data changes.
 */
#pragma once

// A filled vector icon that stretches its path over the whole widget.

#include "components/uSVGPath.h"

#include <QColor>
#include <QWidget>

class PathShape : public QWidget
{
    Q_OBJECT

public:
    explicit PathShape(QWidget *parent = nullptr);

    void setData(const QString &value);
    QColor fillColor() const { return fill; }
    void setFillColor(const QColor &value);
    QColor strokeColor() const { return stroke; }
    void setStrokeColor(const QColor &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString pathData;
    QColor fill = Qt::black;
    QColor stroke = Qt::black;
    // Entries also match on colours, so the colour setters need not clear it.
    SvgIconCache icon;
};
