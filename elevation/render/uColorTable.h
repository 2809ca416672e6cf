#pragma once

// The colour table: one colour for every 16-bit height, read from a text file
// of height, red, green, blue lines, which the texture and the preview share.

#include "common/uAlphaColor.h"
#include "elevation/grid/uTypes.h"
#include "elevation/render/uRender.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// Colour of height h is BILColors[h + bil::heightOffset].
extern TAlphaColor BILColors[bil::heightCount];
inline TAlphaColor &BILColorOf(int16_t h)
{
    return BILColors[h + bil::heightOffset];
}

TAlphaColor TextureColor(int16_t height);

// The colour table installed with the program: <prefix>/share/relieva/RELIEVA.txt
// for <prefix>/bin/relieva, found from the executable's own path.
// Worked out on first use; tests point it elsewhere.
QString &BILDefaultColorTable();

// Where LoadColorTable looks, in its order: "RELIEVA.txt" (in the working
// directory), then BILDefaultColorTable() where there is one.
QStringList BILColorTablePlaces();

// Reads "RELIEVA.txt" from the working directory, or BILDefaultColorTable()
// when the working directory has none. Neither there: the table stays as it
// was, and nothing is said.
void LoadColorTable();
// Reads the table at path, as above; a file that cannot be read, is empty or
// holds no colour line sets BILColorTableProblem.
void LoadColorTable(const QString &path);

// Why the table that LoadColorTable found is of no use (it could not be read,
// is empty, or holds no colour line), or empty when it is fine. The first
// preview or export that uses the table shows it through BILShowError and
// clears it.
extern QString BILColorTableProblem;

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

// Tells, once, why the colour table that was read is of no use, if it is
// not; called where a preview or a texture is about to use the table.
void reportColorTableProblem(const std::function<void(const QString &)> &tell);

} // namespace bil
