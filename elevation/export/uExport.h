#pragma once

// Exporting a region of a grid value: the texture and the heightmap side by
// side, all files or none.

#include "elevation/export/uExportOptions.h"
#include "elevation/grid/uGrid.h"
#include "elevation/process/uReproject.h"

#include <QString>

#include <functional>
#include <vector>

namespace bil {

// The images an export to fileName writes: "terrain.png" gives
// "terrain.-tx.png" and "terrain.-ht.png"; "terrain.r16", a raw heightmap,
// gives "terrain.-tx.png" and "terrain.-ht.r16", and ".exr" likewise.
struct ExportNames
{
    QString texture, heightmap;
    QString hillshade, slope, normals; // the maps', "-hs", "-sl", "-nm", of the texture's type
};
ExportNames exportFileNames(const QString &fileName);
// A map an export writes, its file and what its channels hold.
struct MapFile
{
    ReliefMap map;
    QString path;
    QString holds;
};
// The maps chosen, of names.
std::vector<MapFile> mapFiles(const ExportNames &names, const MapChoices &maps);
// The images an export writes of names: the texture, the heightmap and the
// maps chosen.
std::vector<QString> writtenImages(const ExportNames &names, const MapChoices &maps);

// The name of the tile at column, row of image: "terrain.-ht.png" gives
// "terrain.-ht_x1_y0.png", or with unity and tiles rows down
// "terrain.-ht_1_<rows - 1>.png".
QString tileName(const QString &image, int column, int row, int rows = 1, bool unity = false);

// The world file that places image: "terrain.-tx.png" gives
// "terrain.-tx.pgw", ".bmp" gives ".bpw".
QString worldFileName(const QString &image);

// What an export of fileName is doing, as a failure for want of memory
// names it: export "<fileName>".
QString exporting(const QString &fileName);

// What a region without cells is refused with, by an export and by the
// window before it asks for a name.
inline constexpr char EmptyRegion[] = "The selected region is empty.";

// The heights an export of region at radius maps to black and white when no
// range is given: for an 8-bit heightmap the lowest and highest smoothed
// whole metre (a missing sample counts as 0); for 16 or 32 bits the lowest and
// highest unrounded mean of the cells that have one.
bil::HeightRange regionHeightRange(const HeightsView &heights, int radius, const CellRegion &region,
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
// size, such a square at the grid's own resolution. Throws bil::Error, naming
// what would do, when the region is empty or outside the grid, UTM is asked
// of a grid that does not say where it lies, tiles do not divide the
// samples, or the grids it would hold are more than the machine's memory.
ExportPlan planExport(int gridWidth, int gridHeight, const std::optional<bil::GeoReference> &geo,
                      const QString &fileName, const CellRegion &region,
                      const bil::ExportOptions &options);

// Writes the images of region smoothed at radius, as ExportBIL does for the
// grid held, as planExport plans them: voids filled first, the rest lowered
// where options say so, then resampled or reprojected. Tells what was
// written. warn hears that it waits for another save's lock. Throws bil::Error
// as planExport does, or when the images cannot be written. Both spread
// over up to threads threads; the two images' encoders take that many each
// while both run.
bil::ExportReport exportRegion(const HeightsView &heights,
                               const std::optional<bil::GeoReference> &geo, const QString &fileName,
                               int radius, const CellRegion &region,
                               const bil::ExportOptions &options,
                               const std::function<void(const QString &)> &warn,
                               int threads = coreCount());

// Throws bil::Error when region does not lie within a width x height grid.
void checkRegion(const CellRegion &region, int width, int height);

// The lowest and highest unrounded mean of the region's cells that have one.
bil::HeightRange exactRange(const HeightsView &heights, int radius, const CellRegion &region,
                            int threads);

// The plan of an export of region with options, after what refuses it
// before a sample is read: a region outside the grid or without cells, an
// image type that cannot hold the heightmap, and what planExport refuses.
ExportPlan checkedPlan(const HeightsView &heights, const std::optional<bil::GeoReference> &geo,
                       const QString &fileName, const CellRegion &region,
                       const bil::ExportOptions &options);

// Writes the images of plan, made by checkedPlan without resampling, tiles
// or filling, as exportRegion does, for a grid whose whole metres are
// smoothed at radius already: smoothed holds them row by row, heights.width
// apart. The heights are mapped to range(), asked once nothing can be
// refused any more. The caller tells of a colour table of no use.
bil::ExportReport exportSmoothed(const HeightsView &heights, const int16_t *smoothed,
                                 const std::optional<bil::GeoReference> &geo,
                                 const QString &fileName, int radius, const ExportPlan &plan,
                                 const bil::ExportOptions &options,
                                 const std::function<bil::HeightRange()> &range);

} // namespace bil
