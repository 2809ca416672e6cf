#pragma once

// The colour table: one colour for every 16-bit height, read from a text file
// of height, red, green, blue lines.

#include "common/uAlphaColor.h"
#include "elevation/grid/uTypes.h"
#include "elevation/render/uRender.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace bil {

// A colour table as its file gives it: the colour of every height, by
// height + heightOffset, or none where the file cannot be read or is
// empty; and why the table is of no use, where it is not.
struct ColorTableRead
{
    std::optional<ColorLut> colors;
    QString problem;
};
ColorTableRead readColorTable(const QString &path);

// The colour table installed with the program: <prefix>/share/relieva/RELIEVA.txt
// for <prefix>/bin/relieva, found from the executable's own path.
// Worked out on first use; tests point it elsewhere.
QString &defaultColorTable();

// Where the program looks for its colour table, in its order: "RELIEVA.txt"
// (in the working directory), then defaultColorTable() where there is one.
QStringList colorTablePlaces();
// The first of them that exists, or empty when none does.
QString colorTableFound();

} // namespace bil
