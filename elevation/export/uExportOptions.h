#pragma once

// What an export is asked to do and what it tells of what it did.

#include "elevation/grid/uHeightRange.h"
#include "elevation/grid/uProgress.h"
#include "elevation/process/uResample.h"
#include "elevation/render/uReliefMaps.h"
#include "elevation/render/uRender.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace bil {

// What an export does beyond the texture and the 8-bit heightmap.
struct ExportOptions
{
    // Or 16: a 16-bit grey PNG or .r16 from the heights as read, the
    // smoothing's means unrounded, missing cells black and left out of the
    // range. Or 32: those means as floats in metres, in an .exr.
    int heightmapBits = 8;
    // Mapped to black and white instead of the region's own lowest and highest
    // height; heights beyond it are clamped.
    std::optional<bil::HeightRange> range;
    bool worldFiles = false; // beside each image, where the grid has a georeference
    // Both images resampled from the smoothed heights to this many samples
    // (0: one per cell of the region).
    int width = 0, height = 0;
    bil::Resampling resampling = bil::Resampling::Cubic;
    // Beside the heightmap, "<name>.-ht.json": its size, spacing and height
    // range, and the numbers Unreal, Unity, Terrain3D and Blender ask for.
    bool sidecar = false;
    // A geographic grid reprojected to the UTM zone of the region's centre,
    // in square cells (width x height of them where given); a projected grid
    // stays in its own coordinates.
    bool utm = false;
    // Every sample's place transformed exactly to reproject, rather than on
    // lines between exact ones (see toUtm).
    bool exactTransform = false;
    // Split into tiles across x down that share their edge row and column,
    // all mapped to the region's range; the samples less one must divide
    // into them. Each image's name ends in "_x<column>_y<row>" before its
    // extension, rows from the top, as Unreal's tiled import finds them; with
    // unityTiles in "_<column>_<row from the bottom>", as the batch import of
    // Unity's Terrain Tools finds them.
    int tilesAcross = 1, tilesDown = 1;
    bool unityTiles = false;
    // Missing cells at most this many cells from a valid one filled from the
    // valid cells around them first, over the whole grid (0: none).
    int fillVoids = 0;
    // An engine's square size covers a square on the ground, the largest one
    // centred in the region, so that its cells are square on the ground too.
    bool squareRegion = false;
    // No cell reaches the heightmap without a height: those still missing
    // after the voids are filled (beyond their reach, or outside the grid
    // after reprojection) take the lowest valid height written.
    bool noMissing = false;
    // Maps of the relief beside each texture, from the heights of the 16-bit
    // heightmap, placed and tiled as it is.
    bil::MapChoices maps{};
    // Hears how far the writing has got, image by image in bands of rows, and
    // may stop it: then no file is changed (unset: never stopped).
    bil::Progress progress{};
    // The texture's colour of each height, by height + heightOffset, as the
    // colour table gives it (unset: transparent).
    std::shared_ptr<const ColorLut> colors{};
};

// What an export wrote, for the log and the note after a save.
struct ExportReport
{
    bil::HeightRange range; // the heights mapped to black and white
    // The cells of the grid it took: the region, or the square an engine's
    // size covers in it.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width = 0, height = 0; // each image's samples, all tiles together
    int utmEpsg = 0;           // the UTM zone it was reprojected to; 0: not reprojected
    // The distance between neighbouring samples across and down, in
    // cellUnits: "m", "map units" or "cells".
    double cellX = 1, cellY = 1;
    QString cellUnits;
    int64_t missing = 0;     // cells taken that had no height
    int64_t filled = 0;      // of those, filled from the valid cells around them
    int64_t lowered = 0;     // samples written at the lowest valid height for want of one
    int64_t leftMissing = 0; // samples written without a height (NaN, or black)
};

} // namespace bil
