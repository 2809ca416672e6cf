#pragma once

// The main window's texts in the user's language, and the notes it makes of
// them: what a save wrote and what the work under way is doing.

#include "elevation/grid/uProgress.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QKeySequence;
namespace bil {
struct ExportReport;
struct HeightRange;
} // namespace bil

struct FrmMainTexts
{
    QString smoothing, openFilter, saveFilter, open, save, about;
    QString heights, flat, heightsOnly; // the note after a save
    QString engineScales;               // and under it for a 16-bit heightmap
    // Then what became of cells without a height: the count and their fates.
    QString missingCells, noHeight, filled, lowered, leftAs, black, nan, zero, joined;
    QString openTip, saveTip, aboutTip; // %1: the shortcut
    QString hint;                       // %1: the Open shortcut
    QString noTable, lookedForTwo, lookedForOne;
    QString replace; // %1, %2: the two file names
    QString replaceButton, cancelButton;
    // %1: the file's name, %2: the per cent done
    QString reading, writing, filling, resampling, reprojecting, waiting;
};

// The texts in English, or in Japanese for a Japanese user.
const FrmMainTexts &frmMainTexts();

// The progress panel's text for what the work is doing.
const QString &doingText(bil::Doing doing);

// A key as the platform's menus would write it.
QString keyText(const QKeySequence &key);

// Turns "desc|patterns;patterns|desc|patterns" into Qt's "desc (patterns patterns)" filters.
QStringList QtNameFilters(const QString &filter);

// What the note after a save says: the heights mapped to black and white and
// the metres one grey level stands for in a heightmap of that many bits.
QString SavedRangeNote(const bil::HeightRange &range, int heightmapBits);
// The whole note after a save of crop (x0, y0, x1, y1): the range as above,
// then the samples and cells written where they are not the crop's, and
// what became of the cells that had no height.
QString SavedNote(const bil::ExportReport &report, const std::array<int32_t, 4> &crop,
                  int heightmapBits);
