#pragma once

// Exporting a region of a grid value: the texture and the heightmap side by
// side, all files or none.

#include "elevation/grid/uBILGridValue.h"
#include "elevation/process/uBILReproject.h"

#include <functional>

namespace bil {

// The heights an export of region at radius maps to black and white when no
// range is given: for an 8-bit heightmap the lowest and highest smoothed
// whole metre (a missing sample counts as 0); for 16 or 32 bits the lowest and
// highest unrounded mean of the cells that have one.
BILHeightRange regionHeightRange(const HeightsView &heights, int radius, const CellRegion &region,
                                 int heightmapBits, int threads = coreCount());

// What an export writes, worked out before anything is read.
struct ExportPlan
{
    CellRegion region;         // the cells it takes
    int width = 0, height = 0; // each image's samples, all tiles together
    UtmLayout utm;             // where it reprojects to in UTM; epsg 0: nowhere
    // The distance between the written samples across and down, as spacingOf gives it.
    double cellX = 1, cellY = 1;
    QString cellUnits;
};

// What an export of region of a gridWidth x gridHeight grid placed by geo
// writes with options: with squareRegion and a size, the largest part of
// the region about its centre whose ground has the size's shape (a square
// in metres in UTM), so that cells are square on the ground; without a
// size, such a square at the grid's own resolution. Throws BILError, naming
// what would do, when the region is empty or outside the grid, UTM is asked
// of a grid that does not say where it lies, tiles do not divide the
// samples, or the grids it would hold are more than the machine's memory.
ExportPlan planExport(int gridWidth, int gridHeight, const std::optional<BILGeoReference> &geo,
                      const QString &fileName, const CellRegion &region,
                      const BILExportOptions &options);

// Writes the images of region smoothed at radius, as ExportBIL does for the
// grid held, as planExport plans them: voids filled first, the rest lowered
// where options say so, then resampled or reprojected. Tells what was
// written. warn hears why the colour table is of no use. Throws BILError
// as planExport does, or when the images cannot be written. Both spread
// over up to threads threads; the two images' encoders take that many each
// while both run.
BILExportReport exportRegion(const HeightsView &heights, const std::optional<BILGeoReference> &geo,
                             const QString &fileName, int radius, const CellRegion &region,
                             const BILExportOptions &options,
                             const std::function<void(const QString &)> &warn,
                             int threads = coreCount());

} // namespace bil
