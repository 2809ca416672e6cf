/*
 * Holds the exact means of a moving window of region rows in a ring of float rows, where row y
 * sits in slot y % capacity. hold grows the ring when the window outgrows it and calls exactMeans
 * only for rows below those already held, so moving the window down never recomputes a held row.
 * It also flags each row that has a cell without a mean. row and missingIn only read what hold has
 * filled, so callers must hold rows before reading them.
 */
#include "elevation/process/uSmoothedRows.h"

#include "elevation/process/uSmooth.h"

#include <algorithm>
#include <cmath>

namespace bil {

SmoothedRows::SmoothedRows(const HeightsView &heights, int radius, const CellRegion &region,
                           int threads)
    : heights(heights), radius(radius), region(region), threads(threads),
      missing(size_t(std::max(region.rows(), 0)), 0)
{
}

void SmoothedRows::hold(int first, int end)
{
    first = std::clamp(first, 0, rows());
    end = std::clamp(end, first, rows());
    // A window starting above the held rows, or at or below their end, keeps nothing, so the held
    // range is emptied at first; otherwise the rows above first are let go just by moving top.
    if (first < top || first >= bottom) top = bottom = first; // nothing held is of use
    top = first;
    // need counts rows from top to the later of end and bottom; for example hold(0, 10) on an
    // empty ring gives need 10 and a capacity of 12, unless the region has fewer rows.
    if (const int need = std::max(end, bottom) - top; need > capacity) {
        // A quarter more than asked for, as the next windows tend to be a
        // little taller; the rows held move to their new slots.
        const int grown = std::min(rows(), need + need / 4);
        std::vector<float> moved(size_t(grown) * size_t(columns()));
        for (int y = top; y < bottom; ++y)
            std::copy_n(row(y), columns(), moved.data() + size_t(y % grown) * size_t(columns()));
        data.swap(moved);
        capacity = grown;
    }
    if (end <= bottom) return;
    const int from = bottom;
    exactMeans(
        heights, radius, {region.x0, region.y0 + from, region.x1, region.y0 + end},
        [&](int y, const double *means) {
            const int at = y - region.y0;
            // Rows from bottom to end and the held rows together span at most capacity rows, so
            // each new row gets its own slot and overwrites no held row, even with several threads
            // writing at once.
            float *out = data.data() + size_t(at % capacity) * size_t(columns());
            bool gap = false;
            for (int i = 0; i < columns(); ++i) {
                out[i] = float(means[i]);
                gap |= std::isnan(out[i]);
            }
            missing[size_t(at)] = gap;
        },
        threads);
    bottom = end;
}

bool SmoothedRows::missingIn(int first, int end) const
{
    // first and end are not clamped here: they must lie within 0 .. rows().
    return std::any_of(missing.begin() + first, missing.begin() + end, [](char m) { return m; });
}

} // namespace bil
