#pragma once

// The colour table: one colour for every 16-bit height, read from a text file
// of height, red, green, blue lines.

#include "common/uAlphaColor.h"
#include "elevation/grid/uTypes.h"
#include "elevation/render/uRender.h"

#include <QString>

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

} // namespace bil
