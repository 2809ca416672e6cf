#pragma once

// Smoothing a grid's heights over a region: to whole metres for the texture
// and the 8-bit heightmap, and as exact as they were read for the outputs
// finer than whole metres.

#include "elevation/grid/uBands.h"
#include "elevation/grid/uHeightRange.h"
#include "elevation/grid/uHeights.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace bil {

// The lowest and highest unrounded mean of the cells that have one, gathered
// while smoothing 16-bit samples to whole metres: rounding keeps the means'
// order, so only the cells at the lowest or highest whole metre so far need
// their mean worked out.
struct MeanRange
{
    int16_t lowWhole = std::numeric_limits<int16_t>::max();
    int16_t highWhole = std::numeric_limits<int16_t>::min();
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();

    // A cell whose mean mean() rounds to whole.
    template <typename Mean> void take(int16_t whole, Mean mean)
    {
        if (whole <= lowWhole) {
            lowest = whole < lowWhole ? mean() : std::min(lowest, mean());
            lowWhole = whole;
        }
        if (whole >= highWhole) {
            highest = whole > highWhole ? mean() : std::max(highest, mean());
            highWhole = whole;
        }
    }
    void join(const MeanRange &other)
    {
        if (other.lowest > other.highest) return; // no cell
        take(other.lowWhole, [&] { return other.lowest; });
        take(other.highWhole, [&] { return other.highest; });
    }
};

// Writes the region's means at radius in whole metres, halves to even, row
// y0 first at out and rows pitch samples apart: the mean of the valid
// samples within radius cells, a float sample counting as its nearest metre;
// 0 where the window holds none. At radius 0 the samples themselves. Spreads
// over up to threads threads, as do the passes below. For 16-bit samples,
// means (where given) also gathers the range of the region's unrounded means.
void smoothWhole(const HeightsView &heights, int radius, const CellRegion &region, int16_t *out,
                 int64_t pitch, int threads = coreCount(), MeanRange *means = nullptr);

// The lowest and highest whole metre smoothWhole writes for the region,
// without smoothing all of it: the samples of each block of cells, widened
// by radius, bound the block's means, and only the blocks whose bounds
// reach beyond the extremes found so far are smoothed. Costs a pass over
// the samples and, on real relief, the smoothing of a few blocks; bounds
// of a few bytes per block of at least 64 x 64 cells.
HeightRange smoothedWholeRange(const HeightsView &heights, int radius, const CellRegion &region,
                               int threads = coreCount());

// Calls row(y, means) for every row y of the region, from several threads at
// once: means[i] is the mean of the valid samples within radius cells of
// cell (x0 + i, y), as a double, or NaN where there is none (an infinity is
// not valid here). The whole-metre smoothing rounds exactly these means.
void exactMeans(const HeightsView &heights, int radius, const CellRegion &region,
                const std::function<void(int y, const double *means)> &row,
                int threads = coreCount());

} // namespace bil
