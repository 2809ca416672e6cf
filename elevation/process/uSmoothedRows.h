#pragma once

// The exact means of a region's rows (see exactMeans), held for a window of
// rows that moves down the region as the work that reads them does, so that
// a region is never held smoothed whole and no row is smoothed twice while
// the window moves on.

#include "elevation/grid/uBands.h"
#include "elevation/grid/uHeights.h"

#include <vector>

namespace bil {

class SmoothedRows
{
public:
    SmoothedRows(const HeightsView &heights, int radius, const CellRegion &region,
                 int threads = coreCount());

    // Holds rows [top, bottom) of the region, counted from its first row,
    // smoothing those not held yet. Rows above top are let go; a window that
    // moves up starts afresh.
    void hold(int top, int bottom);
    // Row y of the region, columns() samples, NaN where a cell has no mean;
    // y is held.
    const float *row(int y) const { return data.data() + size_t(y % capacity) * size_t(columns()); }
    // Whether a cell of the held rows [top, bottom) has no mean.
    bool missingIn(int top, int bottom) const;

    int columns() const { return region.columns(); }
    int rows() const { return region.rows(); }

private:
    HeightsView heights;
    int radius;
    CellRegion region;
    int threads;
    int capacity = 0; // rows; row y lies in slot y % capacity
    int top = 0, bottom = 0;
    std::vector<float> data;
    std::vector<char> missing; // per row of the region
};

} // namespace bil
