#include "elevation/process/uSmooth.h"

#include "elevation/grid/uBands.h"
#include "elevation/grid/uGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

// Window sums for the cells [xb, xe) x [yb, ye) of a w x h grid of samples:
// running column sums over the window's rows, then a running sum along the
// row; samples that are not valid count in neither, the others as
// value(sample). deliver(y, sums, counts) takes each row's sums and counts,
// cell xb first. Column sums are kept for the columns xb - radius - 1 ..
// xe + radius - 1, zero beyond the grid, so that the running sum along a row
// needs no test at the edges.
template <typename Sum, typename Sample, typename Valid, typename Value, typename Deliver>
void windowSums(const Sample *samples, int w, int h, int radius, int xb, int xe, int yb, int ye,
                Valid valid, Value value, Deliver deliver)
{
    const size_t span = 2 * size_t(radius) + 1, columns = size_t(xe - xb);
    const int64_t shift = int64_t(xb) - radius - 1; // the column of colSum[0]
    const int cb = int(std::max<int64_t>(0, shift)), ce = int(std::min<int64_t>(w, xe + radius));
    std::vector<Sum> colSum(columns + span, 0), rowSum(columns);
    std::vector<int32_t> colCount(columns + span, 0), rowCount(columns);
    // The column sums of columns cb .. ce - 1, the grid's that windows reach.
    Sum *sums = colSum.data() + (cb - shift);
    int32_t *counts = colCount.data() + (cb - shift);
    const int reached = ce - cb;
    const auto rowAt = [&](int y) { return samples + int64_t(y) * w + cb; };
    const auto addRow = [&](int y, int sign) {
        const Sample *row = rowAt(y);
        for (int x = 0; x < reached; ++x) {
            const bool ok = valid(row[x]);
            sums[x] += Sum(sign) * (ok ? Sum(value(row[x])) : Sum(0));
            counts[x] += sign * int32_t(ok);
        }
    };
    const auto moveRows = [&](int in, int out) {
        const Sample *added = rowAt(in), *taken = rowAt(out);
        for (int x = 0; x < reached; ++x) {
            const bool ok = valid(added[x]), gone = valid(taken[x]);
            sums[x] +=
                (ok ? Sum(value(added[x])) : Sum(0)) - (gone ? Sum(value(taken[x])) : Sum(0));
            counts[x] += int32_t(ok) - int32_t(gone);
        }
    };
    // Start one row early: the first step takes that row out again.
    for (int y = std::max(0, yb - radius - 1); y <= std::min(h - 1, yb + radius - 1); ++y)
        addRow(y, 1);
    // Whole sums take a row in and one out in a single sweep; sums of doubles
    // one at a time, so that they round as they always have.
    constexpr bool whole = std::is_integral_v<Sum>;
    for (int y = yb; y < ye; ++y) {
        const int in = y + radius, out = y - radius - 1;
        if (whole && in < h && out >= 0) {
            moveRows(in, out);
        } else {
            if (in < h) addRow(in, 1);
            if (out >= 0) addRow(out, -1);
        }
        // The window of column -1, then one column on at a time.
        Sum sum = 0;
        int32_t count = 0;
        for (size_t k = 0; k < span; ++k) {
            sum += colSum[k];
            count += colCount[k];
        }
        for (size_t x = 0; x < columns; ++x) {
            sum += colSum[x + span] - colSum[x];
            count += colCount[x + span] - colCount[x];
            rowSum[x] = sum;
            rowCount[x] = count;
        }
        deliver(y, rowSum.data(), rowCount.data());
    }
}

// Beyond the grid's larger side a wider window takes in nothing more.
int reachOf(int radius, int width, int height)
{
    return std::min(radius, std::max(width, height));
}

// Calls sums(samples, valid, value, Sum{}) with heights' samples, their
// validity and their value, whole metres or exact, and a sum type wide
// enough for reach: (2 * 127 + 1)^2 samples of at most 2^15 still fit 32 bits.
template <bool exact, typename Sums>
void withSamples(const bil::HeightsView &heights, int reach, Sums sums)
{
    if (heights.real) {
        const auto valid = [](float v) { return !std::isnan(v); };
        const auto metres = [](float v) { return bil::heightFrom(v); };
        // An infinity is missing here: in a running sum it would make every
        // later window of its column NaN.
        const auto finite = [](float v) { return std::isfinite(v); };
        if constexpr (exact)
            sums(
                heights.real, finite, [](float v) { return double(v); }, double{});
        else if (reach <= 127)
            sums(heights.real, valid, metres, int32_t{});
        else
            sums(heights.real, valid, metres, int64_t{});
        return;
    }
    const int32_t noData = heights.noData;
    const auto valid = [noData](int16_t v) { return v != noData; };
    const auto value = [](int16_t v) { return v; };
    if (reach <= 127)
        sums(heights.whole, valid, value, int32_t{});
    else
        sums(heights.whole, valid, value, int64_t{});
}

// Calls deliver(y, sums, counts) for the rows of region, from up to threads threads at once.
template <bool exact, typename Deliver>
void regionSums(const bil::HeightsView &heights, int radius, const bil::CellRegion &region,
                Deliver deliver, int threads)
{
    const int reach = reachOf(std::max(radius, 0), heights.width, heights.height);
    bil::forEachBand(
        region.rows(),
        [&](int jb, int je) {
            withSamples<exact>(
                heights, reach, [&](const auto *samples, auto valid, auto value, auto sum) {
                    windowSums<decltype(sum)>(samples, heights.width, heights.height, reach,
                                              region.x0, region.x1, region.y0 + jb, region.y0 + je,
                                              valid, value, deliver);
                });
        },
        threads);
}

// The whole metres of a block of samples: the lowest and highest valid one,
// and how many are missing.
struct Bounds
{
    int32_t low = std::numeric_limits<int32_t>::max();
    int32_t high = std::numeric_limits<int32_t>::min();
    int64_t missing = 0;

    void join(const Bounds &other)
    {
        low = std::min(low, other.low);
        high = std::max(high, other.high);
        missing += other.missing;
    }
};

// A block of a region's cells and the bounds of its whole metres once
// smoothed, from the samples its windows reach.
struct Block
{
    bil::CellRegion cells;
    Bounds near;
    bool smoothed = false;
};

} // namespace

namespace bil {

void smoothWhole(const HeightsView &heights, int radius, const CellRegion &region, int16_t *out,
                 int64_t pitch, int threads, MeanRange *means)
{
    const int x0 = region.x0, columns = region.columns();
    if (heights.real) means = nullptr; // their whole metres are rounded before the mean
    std::mutex joining;
    // Gathers the means of a row's cells, counts[i] samples summing to sums[i].
    const auto gather = [&](const int16_t *row, const auto *sums, const int32_t *counts) {
        MeanRange own;
        for (int i = 0; i < columns; ++i)
            if (counts[i] > 0)
                own.take(row[i], [&] { return double(sums[i]) / double(counts[i]); });
        const std::lock_guard lock(joining);
        means->join(own);
    };
    if (radius <= 0) {
        bil::forEachBand(
            region.rows(),
            [&](int jb, int je) {
                for (int j = jb; j < je; ++j) {
                    const int64_t at = int64_t(region.y0 + j) * heights.width + x0;
                    int16_t *row = out + j * pitch;
                    if (heights.real)
                        for (int i = 0; i < columns; ++i)
                            row[i] = bil::workingSample(bil::heightFrom(heights.real[at + i]),
                                                        bil::heightLowest);
                    else
                        for (int i = 0; i < columns; ++i)
                            row[i] = bil::workingSample(heights.whole[at + i], heights.noData);
                    if (means) {
                        // Each valid sample its own mean.
                        const int16_t *samples = heights.whole + at;
                        thread_local std::vector<int32_t> counts;
                        counts.resize(size_t(columns));
                        for (int i = 0; i < columns; ++i)
                            counts[size_t(i)] = samples[i] != heights.noData;
                        gather(row, samples, counts.data());
                    }
                }
            },
            threads);
        return;
    }
    // The mean of a window of n <= 225 whole metres is divided in floats,
    // twice as many at a time as in doubles, and rounds to the same metre:
    // the sum is exact in a float, the quotient is off by at most 2^-9, and
    // a mean that is no half metre lies at least 1/(2n) > 2^-9 from one.
    const bool inFloats = reachOf(radius, heights.width, heights.height) <= 7;
    regionSums<false>(
        heights, radius, region,
        [&](int y, const auto *sums, const int32_t *counts) {
            // Without branches (a window of missing samples has sum 0), so
            // that the divisions vectorise.
            int16_t *row = out + (y - region.y0) * pitch;
            if (inFloats)
                for (int i = 0; i < columns; ++i) {
                    const int32_t n = counts[i];
                    const float mean = float(sums[i]) / float(n + int32_t(n == 0));
                    row[i] = int16_t(int32_t(bil::roundHalfEven(mean)));
                }
            else
                for (int i = 0; i < columns; ++i) {
                    const int32_t n = counts[i];
                    const double mean = double(sums[i]) / double(n + int32_t(n == 0));
                    row[i] = int16_t(int32_t(bil::roundHalfEven(mean)));
                }
            if (means) gather(row, sums, counts);
        },
        threads);
}

void exactMeans(const HeightsView &heights, int radius, const CellRegion &region,
                const std::function<void(int y, const double *means)> &row, int threads)
{
    const int columns = region.columns();
    if (radius <= 0) {
        // Each valid sample its own mean, without the running sums' rounding.
        bil::forEachBand(
            region.rows(),
            [&](int jb, int je) {
                std::vector<double> means(static_cast<size_t>(columns));
                for (int y = region.y0 + jb; y < region.y0 + je; ++y) {
                    const int64_t at = int64_t(y) * heights.width + region.x0;
                    if (heights.real)
                        std::transform(heights.real + at, heights.real + at + columns,
                                       means.begin(), [](float v) {
                                           return std::isfinite(v)
                                                      ? double(v)
                                                      : std::numeric_limits<double>::quiet_NaN();
                                       });
                    else
                        std::transform(heights.whole + at, heights.whole + at + columns,
                                       means.begin(), [noData = heights.noData](int16_t v) {
                                           return v != noData
                                                      ? double(v)
                                                      : std::numeric_limits<double>::quiet_NaN();
                                       });
                    row(y, means.data());
                }
            },
            threads);
        return;
    }
    regionSums<true>(
        heights, radius, region,
        [&](int y, const auto *sums, const int32_t *counts) {
            // A window without a valid sample has no mean: its running sum
            // may keep the rounding of samples that left it, not 0.
            thread_local std::vector<double> means;
            means.resize(size_t(columns));
            // Without branches, so that the divisions vectorise.
            for (int i = 0; i < columns; ++i) {
                const double mean = double(sums[i]) / double(std::max(counts[i], 1));
                means[size_t(i)] = counts[i] > 0 ? mean : std::numeric_limits<double>::quiet_NaN();
            }
            row(y, means.data());
        },
        threads);
}

HeightRange smoothedWholeRange(const HeightsView &heights, int radius, const CellRegion &region,
                               int threads)
{
    const int w = heights.width, h = heights.height;
    const int reach = reachOf(std::max(radius, 0), w, h);
    // Blocks so wide that a cell's window reaches into the blocks beside its
    // own and no further, and that smoothing one costs little beyond its cells.
    const int side = std::max(64, 4 * reach);
    // The bounds of the grid's blocks that the region's windows reach.
    const int bx0 = std::max(0, region.x0 - reach) / side,
              bx1 = (std::min(w, region.x1 + reach) - 1) / side + 1;
    const int by0 = std::max(0, region.y0 - reach) / side,
              by1 = (std::min(h, region.y1 + reach) - 1) / side + 1;
    const int across = bx1 - bx0, down = by1 - by0;
    std::vector<Bounds> bounds(size_t(across) * size_t(down));
    withSamples<false>(heights, reach, [&](const auto *samples, auto valid, auto value, auto) {
        bil::shareTasks(
            down,
            [&](const auto &next) {
                for (int j; (j = next()) >= 0;) {
                    Bounds *line = bounds.data() + size_t(j) * size_t(across);
                    const int y0 = (by0 + j) * side, y1 = std::min(h, y0 + side);
                    for (int y = y0; y < y1; ++y)
                        for (int i = 0; i < across; ++i) {
                            const auto *row = samples + int64_t(y) * w;
                            const int x0 = (bx0 + i) * side, x1 = std::min(w, x0 + side);
                            int32_t low = line[i].low, high = line[i].high, valids = 0;
                            for (int x = x0; x < x1; ++x) {
                                const bool ok = valid(row[x]);
                                const int32_t v = ok ? int32_t(value(row[x])) : 0;
                                low = std::min(low, ok ? v : std::numeric_limits<int32_t>::max());
                                high = std::max(high, ok ? v : std::numeric_limits<int32_t>::min());
                                valids += ok;
                            }
                            line[i].join({low, high, x1 - x0 - valids});
                        }
                }
            },
            threads);
    });

    // A cell's mean lies between the lowest and highest sample of its
    // window, or is 0 where the window holds none, which takes at least as
    // many missing samples as a window in a corner of the grid holds.
    const int64_t emptyWindow = int64_t(std::min(w, reach + 1)) * std::min(h, reach + 1);
    std::vector<Block> blocks;
    for (int j = region.y0 / side; j * side < region.y1; ++j)
        for (int i = region.x0 / side; i * side < region.x1; ++i) {
            Block block{{std::max(region.x0, i * side), std::max(region.y0, j * side),
                         std::min(region.x1, (i + 1) * side), std::min(region.y1, (j + 1) * side)},
                        {}};
            for (int n = std::max(j - 1, by0); n <= std::min(j + 1, by1 - 1); ++n)
                for (int m = std::max(i - 1, bx0); m <= std::min(i + 1, bx1 - 1); ++m)
                    if (reach > 0 || (n == j && m == i))
                        block.near.join(bounds[size_t(n - by0) * size_t(across) + size_t(m - bx0)]);
            if (block.near.missing >= emptyWindow) block.near.join({0, 0, 0});
            blocks.push_back(block);
        }

    int32_t lowest = std::numeric_limits<int32_t>::max(),
            highest = std::numeric_limits<int32_t>::min();
    // Smooths the blocks in order, the most missing samples first where
    // bounds are equal (they may hold an empty window), until the next
    // block's bound cannot beat what was found.
    const auto search = [&](auto bound, auto beaten) {
        std::vector<Block *> order(blocks.size());
        std::transform(blocks.begin(), blocks.end(), order.begin(), [](Block &b) { return &b; });
        std::sort(order.begin(), order.end(), [&](const Block *a, const Block *b) {
            return std::pair(bound(*a), a->near.missing) > std::pair(bound(*b), b->near.missing);
        });
        std::mutex joining;
        bil::shareTasks(
            int(order.size()),
            [&](const auto &next) {
                std::vector<int16_t> cells;
                for (int t; (t = next()) >= 0;) {
                    Block &block = *order[size_t(t)];
                    {
                        const std::lock_guard lock(joining);
                        if (beaten(bound(block))) return;
                        if (block.smoothed) continue;
                        block.smoothed = true;
                    }
                    const CellRegion &c = block.cells;
                    cells.resize(size_t(c.columns()) * size_t(c.rows()));
                    smoothWhole(heights, radius, c, cells.data(), c.columns(), 1);
                    int16_t low = cells[0], high = cells[0];
                    for (int16_t v : cells) {
                        low = std::min(low, v);
                        high = std::max(high, v);
                    }
                    const std::lock_guard lock(joining);
                    lowest = std::min<int32_t>(lowest, low);
                    highest = std::max<int32_t>(highest, high);
                }
            },
            threads);
    };
    search([](const Block &b) { return b.near.high; },
           [&](int32_t high) { return high <= highest; });
    search([](const Block &b) { return -b.near.low; }, [&](int32_t low) { return -low >= lowest; });
    return blocks.empty() ? HeightRange{} : HeightRange{lowest, highest};
}

} // namespace bil
