#pragma once

// Resampling a region of a grid to an exact number of samples, as engines
// want their heightmaps.

#include "elevation/grid/uGrid.h"
#include "elevation/grid/uProgress.h"

namespace bil {

// How heights are resampled to another number of samples.
enum class Resampling
{
    Nearest,
    Bilinear,
    Cubic
};

// The heights of region smoothed at radius, unrounded, resampled to width x
// height samples as GDAL's -outsize does: output sample (i, j) stands for the
// centre of the i-th of width equal parts of the region (likewise rows).
// Cubic is Keys' with a = -0.5, bilinear a triangle, both widened by the
// ratio when shrinking and cut at the region's edges. Bilinear leaves
// missing samples out; a cubic whose support holds one gives way to a tent
// over the valid samples of that support (uKernels.h), so that no height
// goes beyond those it is made from. An output sample with no valid sample
// in its support is missing. Nearest takes the sample under the centre. The
// result's cells span the region; it spreads over up to threads threads and
// tells progress how far it has got with file, as Resampling.
Grid resampled(const HeightsView &heights, const std::optional<bil::GeoReference> &geo, int radius,
               const CellRegion &region, int width, int height, bil::Resampling kind,
               int threads = coreCount(), const Progress &progress = {}, const QString &file = {});

} // namespace bil
