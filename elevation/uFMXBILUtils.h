#pragma once

// The elevation grid: one grid of signed 16-bit heights held in process-wide
// globals, the colour table, loading, rendering, smoothing and export.
// Call these from the user-interface thread only; loading, rendering,
// smoothing and export split their passes across the cores and return when
// all are done. Everything here is the globals' face over the stages under
// elevation/, which work on grid values and know nothing of the globals.

#include "common/uAlphaColor.h"
#include "elevation/export/uExport.h"
#include "elevation/grid/uGeoReference.h"
#include "elevation/grid/uHeightRange.h"
#include "elevation/grid/uProgress.h"
#include "elevation/grid/uText.h"
#include "elevation/grid/uTypes.h"
#include "elevation/read/uLoad.h"
#include "elevation/render/uColorTable.h"
#include "elevation/render/uRender.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

constexpr int32_t BILCapacity = 51'840'000; // 10800 x 4800 samples

// The grid.
extern QString BILFileName;
extern bool BILBigEndian;
extern int32_t BILWidth;
extern int32_t BILHeight;
extern int32_t BILNoData;
extern int16_t BILRaw[BILCapacity];  // as read, host order, missing flags kept
extern int16_t BILData[BILCapacity]; // working samples: missing read as 0, or smoothed
extern int16_t BILMax;
extern int16_t BILMin;
extern uint32_t BILRange;

extern std::optional<bil::GeoReference> BILGeoRef;

// The height of the cell at column x, row y as read, or nullopt for a missing
// sample or a cell outside the grid.
std::optional<int16_t> BILHeightAt(int x, int y);
// The same height as the file holds it, with its decimals where it has them.
std::optional<double> BILExactHeightAt(int x, int y);
// The centre of the cell at column, row in the georeference's coordinates,
// or nullopt when the grid has none. Rows run downwards, y upwards.
std::optional<QPointF> BILMapPosition(double column, double row);

// Hooks the program installs at start-up. BILAskLayout shows the raw layout
// dialog (unset: a cancel); BILShowError shows a refusal (unset: ignored).
extern std::function<void()> BILAskLayout;
extern std::function<void(const QString &)> BILShowError;

// Colour of height h is BILColors[h + bil::heightOffset].
extern TAlphaColor BILColors[bil::heightCount];
inline TAlphaColor &BILColorOf(int16_t h)
{
    return BILColors[h + bil::heightOffset];
}

TAlphaColor TextureColor(int16_t height);

// Reads the first table of bil::colorTablePlaces(): "RELIEVA.txt" from the
// working directory, or the installed one when the working directory has
// none. Neither there: the table stays as it was, and nothing is said.
void LoadColorTable();
// Reads the table at path, as above; a file that cannot be read, is empty or
// holds no colour line sets BILColorTableProblem.
void LoadColorTable(const QString &path);

// Why the table that LoadColorTable found is of no use (it could not be read,
// is empty, or holds no colour line), or empty when it is fine. The first
// preview or export that uses the table shows it through BILShowError and
// clears it.
extern QString BILColorTableProblem;

TAlphaColor HeightColor(int16_t height);
void ScanBILRange(int x0, int y0, int x1, int y1);
void RenderBIL(QImage &bitmap, BILColorFunc color, int x0, int y0, int x1, int y1);

void OpenBILFile(const QString &path, QImage &preview);

// The size of the grid opened, in cells, and how many cells along each side
// one pixel of its preview stands for.
struct BILPreviewScale
{
    int32_t width = 0, height = 0;
    int step = 1;
};
// Opens path as OpenBILFile does, and a grid beyond BILCapacity too, which
// OpenBILFile refuses: that one stays as it was read, outside BILRaw and
// BILData; BILWidth and BILHeight give its size, ExportBIL, BILHeightAt and
// BILExactHeightAt read it, and its preview shows one cell of every step x
// step block. Gives the scale, or width 0 when nothing was opened.
BILPreviewScale OpenAnyBILFile(const QString &path, QImage &preview);
// Opens the tiles of paths as one grid, placed by their georeference, as
// OpenAnyBILFile opens one; BILFileName names the first.
BILPreviewScale OpenBILMosaic(const QStringList &paths, QImage &preview);

namespace bil {

// Opens paths, one file or tiles as one grid, into the globals as
// OpenAnyBILFile and OpenBILMosaic do, but asking for layouts through
// callbacks.askLayout instead of BILAskLayout, and telling callbacks.progress
// how far it has got; the rest of callbacks is the globals' own. A progress
// that stops it throws Cancelled, with the grid held before kept.
BILPreviewScale openIntoGlobals(const QStringList &paths, QImage &preview, LoadCallbacks callbacks);

// A grid read for the globals, with its preview, not yet shown.
struct ReadGrid
{
    Grid grid;
    QImage preview;
    BILPreviewScale scale;
};

// openIntoGlobals in two halves, for a caller that reads on another thread.
// readForGlobals reads paths and draws the preview, writing no global: a
// refusal is shown through BILShowError and gives nullopt, as a cancelled
// layout question does. showInGlobals, on the thread that uses the globals,
// makes what was read the grid they hold, named by its first file.
std::optional<ReadGrid> readForGlobals(const QStringList &paths, LoadCallbacks callbacks);
BILPreviewScale showInGlobals(ReadGrid &&read, QImage &preview);

// The grid the globals describe, when BILRaw does not hold its heights
// exactly: a file of other than signed 16-bit samples (NaN where missing),
// or a grid beyond BILCapacity. Empty otherwise.
extern Grid heldGrid;

} // namespace bil

void LoadBILFile(const QString &path, QImage &preview);
void ReadBILHeader(const QString &path);
void ReadBILData(const QString &path, QImage &preview);
QString BILCaption();

void SmoothBIL(int radius);
void ExportBIL(const QString &fileName, int radius, int x0, int y0, int x1, int y1);

// The heights an export of the region at radius maps to black and white when
// no range is given: for an 8-bit heightmap the lowest and highest smoothed
// whole metres (a missing sample counts as 0), as ScanBILRange leaves them;
// for 16 or 32 bits the lowest and highest unrounded mean of the cells that have
// one. Leaves BILData smoothed and BILMin, BILMax, BILRange scanned.
bil::HeightRange BILRegionHeightRange(int radius, int x0, int y0, int x1, int y1,
                                      int heightmapBits);

// Exports as above, with the options; the six-argument form is this with the
// default options. Tells what was written, or nullopt when nothing was.
std::optional<bil::ExportReport> ExportBIL(const QString &fileName, int radius, int x0, int y0,
                                           int x1, int y1, const bil::ExportOptions &options);

namespace bil {

// Writes the files of an export prepared, hearing how far it has got.
using ExportWork = std::function<std::optional<bil::ExportReport>(const Progress &progress)>;

// ExportBIL in two halves, for a caller that writes on another thread: what
// ExportBIL does to the globals is done here, on the thread that uses them,
// and the work given writes the files on any thread, reading the globals
// and writing none. Empty when there is nothing to write: no grid, or a
// refusal, shown here through BILShowError.
ExportWork prepareExportBIL(const QString &fileName, int radius, int x0, int y0, int x1, int y1,
                            const bil::ExportOptions &options);

} // namespace bil
