#include "elevation/process/uResample.h"

#include "elevation/process/uKernels.h"
#include "elevation/process/uSmooth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The source samples and weights of each output sample along one axis.
struct Taps
{
    std::vector<int> first; // per output sample
    std::vector<int> count;
    std::vector<double> weights; // count[i] per output sample, one after the other
    std::vector<size_t> at;      // where output sample i's weights start
};

// Output sample i of outputs stands for the centre of the i-th equal part of
// inputs; its taps reach as far as the kind's kernel, widened by the ratio
// when shrinking, and stop at the edges. Their weights are weight's, summing
// to 1.
Taps tapsFor(int inputs, int outputs, bil::Resampling kind, double (*weight)(double))
{
    const double scale = double(outputs) / inputs; // outputs per input
    const double widen = std::min(scale, 1.0);
    const double reach = (kind == bil::Resampling::Cubic ? 2.0 : 1.0) / widen;
    Taps t;
    t.first.resize(size_t(outputs));
    t.count.resize(size_t(outputs));
    t.at.resize(size_t(outputs));
    for (int i = 0; i < outputs; ++i) {
        const double centre = (i + 0.5) / scale; // in input units, 0 at the left edge
        if (kind == bil::Resampling::Nearest) {
            t.first[size_t(i)] = std::min(int(std::floor(centre)), inputs - 1);
            t.count[size_t(i)] = 1;
            t.at[size_t(i)] = t.weights.size();
            t.weights.push_back(1);
            continue;
        }
        const int start = std::max(0, int(std::floor(centre - reach + 0.5)));
        const int stop = std::min(inputs, int(std::floor(centre + reach + 0.5)));
        t.first[size_t(i)] = start;
        t.count[size_t(i)] = stop - start;
        t.at[size_t(i)] = t.weights.size();
        double sum = 0;
        for (int j = start; j < stop; ++j) {
            const double w = weight((j + 0.5 - centre) * widen);
            t.weights.push_back(w);
            sum += w;
        }
        if (sum != 0)
            for (size_t k = t.at[size_t(i)]; k < t.weights.size(); ++k)
                t.weights[k] /= sum;
    }
    return t;
}

// Sample i of the taps over values spaced stride apart, the first of them
// input sample origin: the weighted mean of the valid ones, NaN where none
// is, or where one it weighs is missing and whole says that all must be there.
float filtered(const Taps &t, int i, const float *values, int64_t stride, int origin, bool whole)
{
    const double *w = t.weights.data() + t.at[size_t(i)];
    const float *v = values + (t.first[size_t(i)] - origin) * stride;
    const int count = t.count[size_t(i)];
    // Nearly always no sample is missing, and the sums need no test for one:
    // a missing sample makes the sum NaN, and the loop below then works out
    // what the valid ones give, in the same order.
    double sum = 0, weight = 0;
    for (int k = 0; k < count; ++k) {
        sum += w[k] * double(v[k * stride]);
        weight += w[k];
    }
    if (!std::isnan(sum))
        return weight > 0 ? bil::heightOf(sum / weight) : std::numeric_limits<float>::quiet_NaN();
    sum = weight = 0;
    for (int k = 0; k < count; ++k, v += stride) {
        if (std::isnan(*v)) {
            if (whole && w[k] != 0) return std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        sum += w[k] * double(*v);
        weight += w[k];
    }
    return weight > 0 ? bil::heightOf(sum / weight) : std::numeric_limits<float>::quiet_NaN();
}

// Output sample (i, j) from the source samples directly, in two dimensions,
// source's first row being input row top: the tents' weighted mean of the
// valid samples, NaN where none is.
float tentMean(const Taps &across, const Taps &down, int i, int j, const float *source, int top,
               int columns)
{
    const double *wx = across.weights.data() + across.at[size_t(i)];
    const double *wy = down.weights.data() + down.at[size_t(j)];
    double sum = 0, weight = 0;
    for (int l = 0; l < down.count[size_t(j)]; ++l) {
        const float *row = source + size_t(down.first[size_t(j)] - top + l) * size_t(columns) +
                           across.first[size_t(i)];
        for (int k = 0; k < across.count[size_t(i)]; ++k) {
            if (std::isnan(row[k])) continue;
            const double w = wx[k] * wy[l];
            sum += w * double(row[k]);
            weight += w;
        }
    }
    return weight > 0 ? bil::heightOf(sum / weight) : std::numeric_limits<float>::quiet_NaN();
}

} // namespace

namespace bil {

Grid resampled(const HeightsView &heights, const std::optional<bil::GeoReference> &geo, int radius,
               const CellRegion &region, int width, int height, bil::Resampling kind, int threads,
               const Progress &progress, const QString &file)
{
    const int columns = region.columns(), rows = region.rows();
    Steps steps(progress, Doing::Resampling, height);
    steps.on(file);

    // Along the rows first, each source row to width samples; then down the
    // columns. A cubic pass gives NaN where its kernel weighs a missing
    // sample, so that the cells whose support holds one come out NaN, and
    // are worked out again from the source by the tents (see uKernels.h).
    const bool cubic = kind == bil::Resampling::Cubic;
    const auto kernel = cubic ? keysCubic : triangle;
    const Taps across = tapsFor(columns, width, kind, kernel),
               down = tapsFor(rows, height, kind, kernel);
    const Taps tentsAcross = cubic ? tapsFor(columns, width, kind, tent) : Taps{};
    const Taps tentsDown = cubic ? tapsFor(rows, height, kind, tent) : Taps{};
    Grid out = Grid::ofReal(width, height);
    // The output in bands of rows, each from the source rows its taps reach,
    // smoothed and widened as they come (about a million samples of them,
    // and at least 128 output rows, for the cores to share), so that neither
    // the smoothed region nor the widened one is ever held whole. The tents
    // reach the same rows as the cubic.
    const int band = int(std::clamp<int64_t>(
        (int64_t(1) << 20) / std::max(columns, 1) * height / std::max(rows, 1), 128, height));
    std::vector<float> source, widened;
    for (int jb = 0; jb < height; jb += band) {
        const int je = std::min(height, jb + band);
        const int top = down.first[size_t(jb)];
        const int bottom = down.first[size_t(je - 1)] + down.count[size_t(je - 1)];
        source.resize(size_t(columns) * size_t(bottom - top));
        widened.resize(size_t(width) * size_t(bottom - top));
        exactMeans(
            heights, radius, {region.x0, region.y0 + top, region.x1, region.y0 + bottom},
            [&](int y, const double *means) {
                const size_t at = size_t(y - region.y0 - top);
                float *row = source.data() + at * size_t(columns);
                std::transform(means, means + columns, row, [](double m) { return float(m); });
                for (int i = 0; i < width; ++i)
                    widened[at * size_t(width) + size_t(i)] = filtered(across, i, row, 1, 0, cubic);
            },
            threads);
        forEachBand(
            je - jb,
            [&](int b0, int b1) {
                for (int j = jb + b0; j < jb + b1; ++j) {
                    float *row = out.real() + size_t(j) * size_t(width);
                    for (int i = 0; i < width; ++i) {
                        row[i] = filtered(down, j, widened.data() + i, width, top, cubic);
                        if (cubic && std::isnan(row[i]))
                            row[i] =
                                tentMean(tentsAcross, tentsDown, i, j, source.data(), top, columns);
                    }
                }
            },
            threads);
        steps.advance(je - jb);
    }
    if (geo) {
        bil::GeoReference g = *geo;
        g.left += region.x0 * geo->cellWidth;
        g.top -= region.y0 * geo->cellHeight;
        g.cellWidth = geo->cellWidth * columns / width;
        g.cellHeight = geo->cellHeight * rows / height;
        out.geo = g;
    }
    return out;
}

} // namespace bil
