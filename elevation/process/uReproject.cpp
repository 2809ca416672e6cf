#include "elevation/process/uReproject.h"

#include "elevation/process/uKernels.h"
#include "elevation/process/uProj.h"
#include "elevation/process/uSmoothedRows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

constexpr float missing = std::numeric_limits<float>::quiet_NaN();

// WGS 84 longitude and latitude to and from a UTM zone, for one thread: PROJ's
// objects are not to be shared between threads.
class Transformation
{
public:
    explicit Transformation(int epsg)
        : proj(bil::projLibrary()), context(proj.context_create(), proj.context_destroy)
    {
        // PROJ would write to stderr, a line for every point it cannot
        // convert: its first error is kept for our own message instead.
        proj.log_level(context.get(), PJ_LOG_ERROR);
        proj.log_func(context.get(), firstError.get(), [](void *kept, int, const char *text) {
            auto *first = static_cast<QString *>(kept);
            if (first->isEmpty()) *first = QString::fromUtf8(text);
        });
        const QByteArray target = "EPSG:" + QByteArray::number(epsg);
        PJ *raw = proj.create_crs_to_crs(context.get(), "EPSG:4326", target.constData(), nullptr);
        if (raw) {
            // Longitude first, as the grid has it.
            pj.reset(proj.normalize_for_visualization(context.get(), raw));
            proj.destroy(raw);
        }
        if (!pj)
            throw bil::Error(QStringLiteral("Cannot reproject to EPSG:%1: %2")
                                 .arg(QString::number(epsg),
                                      !firstError->isEmpty()
                                          ? *firstError
                                          : QString::fromUtf8(proj.context_errno_string(
                                                context.get(), proj.context_errno(context.get()))))
                                 .toStdString());
    }

    // x and y in place: longitude and latitude to metres, or back with
    // inverse. A point that cannot be converted becomes HUGE_VAL, silently.
    void transform(std::vector<double> &x, std::vector<double> &y, bool inverse) const
    {
        proj.trans_generic(pj.get(), inverse ? PJ_INV : PJ_FWD, x.data(), sizeof(double), x.size(),
                           y.data(), sizeof(double), y.size(), nullptr, 0, 0, nullptr, 0, 0);
    }

private:
    const bil::ProjLibrary &proj;
    // Where the context's log points, so held apart from the object, which moves.
    std::unique_ptr<QString> firstError = std::make_unique<QString>();
    std::unique_ptr<PJ_CONTEXT, decltype(&proj_context_destroy)> context;
    std::unique_ptr<PJ, decltype(&proj_destroy)> pj{nullptr, proj.destroy};
};

// How samples are interpolated, and by how much the kernel widens across
// and down: where the output's cells are larger than the source's, it
// spreads over as many more source samples, as GDAL's warper does.
struct Kernel
{
    bil::Resampling kind;
    double widthX = 1, widthY = 1; // at least 1
};

// The reach of kind's kernel, in samples before it widens.
double reachOf(bil::Resampling kind)
{
    return kind == bil::Resampling::Cubic ? 2 : 1;
}

// The weighted mean by weight of the valid ones of the samples within reach
// samples of (u, v), in sample units with sample centres on whole numbers,
// the reach widened as kernel says; missing when none is, or when one it
// weighs is missing and whole says that all must be there. The weight is
// the template's, so that it inlines: this is most of a reprojection's work.
template <double (*weight)(double)>
float weightedMean(const bil::SmoothedRows &samples, double u, double v, const Kernel &kernel,
                   double reach, bool whole)
{
    const double reachX = reach * kernel.widthX, reachY = reach * kernel.widthY;
    const int x0 = std::max(0, int(std::floor(u - reachX)) + 1),
              x1 = std::min(samples.columns() - 1, int(std::ceil(u + reachX)) - 1);
    // The weights across are the same for every row.
    thread_local std::vector<double> across;
    across.resize(size_t(std::max(x1 - x0 + 1, 0)));
    for (int x = x0; x <= x1; ++x)
        across[size_t(x - x0)] = weight((u - x) / kernel.widthX);
    double sum = 0, total = 0;
    for (int y = std::max(0, int(std::floor(v - reachY)) + 1),
             yEnd = std::min(samples.rows() - 1, int(std::ceil(v + reachY)) - 1);
         y <= yEnd; ++y) {
        const double wy = weight((v - y) / kernel.widthY);
        const float *row = samples.row(y);
        for (int x = x0; x <= x1; ++x) {
            const float s = row[x];
            const double w = wy * across[size_t(x - x0)];
            if (std::isnan(s)) {
                if (whole && w != 0) return missing;
                continue;
            }
            sum += w * double(s);
            total += w;
        }
    }
    return total > 0 ? bil::heightOf(sum / total) : missing;
}

// Whether (u, v) lies on the samples, which span -0.5 to columns - 0.5
// across and likewise down.
bool onSamples(const bil::SmoothedRows &samples, double u, double v)
{
    return u >= -0.5 && v >= -0.5 && u < samples.columns() - 0.5 && v < samples.rows() - 0.5;
}

// The value at (u, v) of the samples, in sample units with sample centres on
// whole numbers, as kernel says; missing where the place lies outside the
// samples. A cubic whose support holds a missing sample gives way to the
// tent (see uKernels.h).
float interpolated(const bil::SmoothedRows &samples, double u, double v, const Kernel &kernel)
{
    if (!onSamples(samples, u, v)) return missing;
    switch (kernel.kind) {
    case bil::Resampling::Nearest:
        // The sample whose cell holds the place; lround would take -0.5 to -1.
        return samples.row(int(std::floor(v + 0.5)))[int(std::floor(u + 0.5))];
    case bil::Resampling::Bilinear:
        return weightedMean<bil::triangle>(samples, u, v, kernel, 1, false);
    case bil::Resampling::Cubic:
        break;
    }
    const float cubic = weightedMean<bil::keysCubic>(samples, u, v, kernel, 2, true);
    return std::isnan(cubic) ? weightedMean<bil::tent>(samples, u, v, kernel, 2, false) : cubic;
}

// Whether a sample within the cubic's support of (u, v), widened by a
// hundredth of a sample, is missing: there the slightest move of the place
// can tip the cubic over to the tent.
bool nearMissing(const bil::SmoothedRows &samples, double u, double v, const Kernel &kernel)
{
    const double reachX = reachOf(kernel.kind) * kernel.widthX + 0.01,
                 reachY = reachOf(kernel.kind) * kernel.widthY + 0.01;
    const int x0 = std::max(0, int(std::floor(u - reachX)) + 1),
              x1 = std::min(samples.columns() - 1, int(std::ceil(u + reachX)) - 1);
    for (int y = std::max(0, int(std::floor(v - reachY)) + 1),
             yEnd = std::min(samples.rows() - 1, int(std::ceil(v + reachY)) - 1);
         y <= yEnd; ++y) {
        const float *row = samples.row(y);
        if (std::any_of(row + x0, row + x1 + 1, [](float s) { return std::isnan(s); })) return true;
    }
    return false;
}

// The longitudes and latitudes of the centres of the samples at of row j of
// layout, transformed exactly, into lon and lat, one for each of at.
void exactPlaces(const Transformation &back, const bil::UtmLayout &layout, int j,
                 const std::vector<int> &at, std::vector<double> &lon, std::vector<double> &lat)
{
    lon.resize(at.size());
    lat.assign(at.size(), layout.top - (j + 0.5) * layout.cell);
    for (size_t k = 0; k < at.size(); ++k)
        lon[k] = layout.left + (at[k] + 0.5) * layout.cell;
    back.transform(lon, lat, true);
}

// The longitudes and latitudes of the centres of row j of layout, into lon
// and lat. With a tolerance (in degrees across and down) only some are
// transformed exactly, as gdalwarp's approximate transformer does: both ends
// of the row, then the place halfway between two exact ones for as long as
// it lies farther than the tolerance from the straight line between them;
// the places in between are taken on those lines. Without one (0), every
// place is exact.
void rowPlaces(const Transformation &back, const bil::UtmLayout &layout, int j, QPointF tolerance,
               std::vector<double> &lon, std::vector<double> &lat)
{
    const int width = layout.width;
    if (tolerance.isNull() || width < 3) {
        std::vector<int> all(static_cast<size_t>(width));
        std::iota(all.begin(), all.end(), 0);
        exactPlaces(back, layout, j, all, lon, lat);
        return;
    }
    std::vector<double> x, y;
    const auto exact = [&](const std::vector<int> &at) {
        exactPlaces(back, layout, j, at, x, y);
        for (size_t k = 0; k < at.size(); ++k) {
            lon[size_t(at[k])] = x[k];
            lat[size_t(at[k])] = y[k];
        }
    };
    const auto onLine = [&](int a, int b, int i, const std::vector<double> &v) {
        return v[size_t(a)] + (v[size_t(b)] - v[size_t(a)]) * (i - a) / (b - a);
    };
    // Segments between exact places with places between them still to take;
    // the middles of all of them are transformed in one call each round. A
    // place PROJ cannot convert is never on a line, so it is reached exactly.
    std::vector<std::pair<int, int>> open{{0, width - 1}}, next;
    std::vector<int> middles{0, width - 1};
    exact(middles);
    while (!open.empty()) {
        middles.clear();
        for (const auto &[a, b] : open)
            middles.push_back((a + b) / 2);
        exact(middles);
        next.clear();
        for (size_t k = 0; k < open.size(); ++k) {
            const auto [a, b] = open[k];
            const int m = middles[k];
            if (std::abs(onLine(a, b, m, lon) - lon[size_t(m)]) <= tolerance.x() &&
                std::abs(onLine(a, b, m, lat) - lat[size_t(m)]) <= tolerance.y()) {
                for (int i = a + 1; i < b; ++i) {
                    if (i == m) continue;
                    const auto [from, to] = i < m ? std::pair{a, m} : std::pair{m, b};
                    lon[size_t(i)] = onLine(from, to, i, lon);
                    lat[size_t(i)] = onLine(from, to, i, lat);
                }
                continue;
            }
            if (m - a >= 2) next.emplace_back(a, m);
            if (b - m >= 2) next.emplace_back(m, b);
        }
        open.swap(next);
    }
}

// Between longitude and latitude and the projected coordinates of geo.
Transformation transformation(const bil::GeoReference &geo)
{
    if (!geo.epsg)
        throw bil::Error("The grid does not name its coordinate system, so longitude and latitude "
                         "cannot be placed on it.");
    return Transformation(geo.epsg);
}

} // namespace

namespace bil {

int utmZoneEpsg(double lon, double lat)
{
    // A grid may count longitudes up to 360: 181 E is 179 W.
    const double wrapped = lon - 360 * std::floor((lon + 180) / 360);
    const int zone = std::clamp(int(std::floor((wrapped + 180) / 6)) + 1, 1, 60);
    return (lat >= 0 ? 32600 : 32700) + zone;
}

QString utmZoneName(int epsg)
{
    return QStringLiteral("UTM %1%2")
        .arg(QString::number(epsg % 100),
             epsg / 100 == 326 ? QStringLiteral("N") : QStringLiteral("S"));
}

std::pair<double, double> metresPerDegree(double lat)
{
    constexpr double a = 6378137.0, e2 = 0.00669437999014, radian = std::numbers::pi / 180;
    const double s = std::sin(lat * radian), w = std::sqrt(1 - e2 * s * s);
    return {a * (1 - e2) / (w * w * w) * radian, a * std::cos(lat * radian) / w * radian};
}

UtmLayout utmLayout(const bil::GeoReference &geo, const CellRegion &region, int width, int height)
{
    const double west = geo.left + region.x0 * geo.cellWidth,
                 east = west + region.columns() * geo.cellWidth;
    // Rows may run northwards (a negative cell height): the edges by latitude.
    const double first = geo.top - region.y0 * geo.cellHeight,
                 last = first - region.rows() * geo.cellHeight;
    const double north = std::max(first, last), south = std::min(first, last);
    const double lon = (west + east) / 2, lat = (north + south) / 2;
    UtmLayout layout;
    layout.epsg = utmZoneEpsg(lon, lat);
    // The region's edges in metres, walked in steps: they bow and lean
    // against the zone's grid, so the rectangle about the centre is kept
    // within the innermost point of each, and every sample lies on the data.
    constexpr int steps = 32;
    std::vector<double> x{lon}, y{lat};
    for (int k = 0; k <= steps; ++k) {
        const double f = double(k) / steps;
        x.insert(x.end(), {west, east, west + f * (east - west), west + f * (east - west)});
        y.insert(y.end(), {south + f * (north - south), south + f * (north - south), south, north});
    }
    Transformation(layout.epsg).transform(x, y, false);
    double halfX = std::numeric_limits<double>::infinity(), halfY = halfX;
    for (size_t i = 1; i < x.size(); i += 4) {
        halfX = std::min({halfX, x[0] - x[i], x[i + 1] - x[0]});
        halfY = std::min({halfY, y[0] - y[i + 2], y[i + 3] - y[0]});
    }
    halfX = std::max(halfX, 0.0);
    halfY = std::max(halfY, 0.0);
    if (width > 0 && height > 0) {
        layout.cell = std::min(2 * halfX / width, 2 * halfY / height);
    } else {
        // Whole cells of the north-south size, as many as fit.
        layout.cell = std::abs(geo.cellHeight) * metresPerDegree(lat).first;
        // More cells than an int counts (a hostile file's tiny cells) are
        // counted as the most it holds, for the export's memory check to weigh.
        const auto fitting = [&](double half) {
            const double n = 2 * half / layout.cell;
            return n >= 1 ? int(std::min(n, double(std::numeric_limits<int>::max()))) : 1;
        };
        width = fitting(halfX);
        height = fitting(halfY);
    }
    layout.width = width;
    layout.height = height;
    layout.left = x[0] - width * layout.cell / 2;
    layout.top = y[0] + height * layout.cell / 2;
    return layout;
}

Grid toUtm(const HeightsView &heights, const bil::GeoReference &geo, int radius,
           const CellRegion &region, const UtmLayout &layout, bil::Resampling kind, int threads,
           const Progress &progress, const QString &file, double placeTolerance)
{
    // The nearest sample changes at a place's slightest move: its places are exact.
    if (kind == bil::Resampling::Nearest) placeTolerance = 0;
    const QPointF tolerance(placeTolerance * std::abs(geo.cellWidth),
                            placeTolerance * std::abs(geo.cellHeight));
    const double lat = geo.top - (region.y0 + region.rows() / 2.0) * geo.cellHeight;
    const auto [perDegreeNorth, perDegreeEast] = metresPerDegree(lat);
    const Kernel kernel{kind, std::max(1.0, layout.cell / (geo.cellWidth * perDegreeEast)),
                        std::max(1.0, layout.cell / (std::abs(geo.cellHeight) * perDegreeNorth))};
    // Samples near the region's edges read the grid beyond them, where there
    // is one, as far as the kernel reaches.
    const int marginX = 2 + int(std::ceil(2 * kernel.widthX)),
              marginY = 2 + int(std::ceil(2 * kernel.widthY));
    const CellRegion read{std::max(0, region.x0 - marginX), std::max(0, region.y0 - marginY),
                          std::min(heights.width, region.x1 + marginX),
                          std::min(heights.height, region.y1 + marginY)};
    const double west = geo.left + read.x0 * geo.cellWidth;
    const double north = geo.top - read.y0 * geo.cellHeight;

    // A step per row reprojected.
    Steps steps(progress, Doing::Reprojecting, layout.height);
    steps.on(file);
    const int width = layout.width;
    // PROJ gives longitudes from -180 to 180; the grid's may run past 180.
    const double centreLon = geo.left + (region.x0 + region.x1) / 2.0 * geo.cellWidth;
    // Where the place (x[i], y[i]) lies in the grid's samples, centres on whole numbers.
    const auto toSamples = [&](const std::vector<double> &x, const std::vector<double> &y, int i,
                               double &u, double &v) {
        const double lon = x[size_t(i)] + 360 * std::round((centreLon - x[size_t(i)]) / 360);
        u = (lon - west) / geo.cellWidth - 0.5;
        v = (north - y[size_t(i)]) / geo.cellHeight - 0.5;
    };
    // The output in bands of rows. Each band's places are found first, then
    // the grid's rows they reach are held smoothed (rows above them let go),
    // then its samples are interpolated.
    const int band = std::clamp((1 << 20) / std::max(width, 1), 16, std::max(layout.height, 1));
    const int parts = std::max(threads, 1);
    std::vector<Transformation> backs; // one for each part of a band, kept for every band
    for (int part = 0; part < parts; ++part)
        backs.emplace_back(layout.epsg);
    const auto inParts = [&](int count, const auto &work) {
        const int n = std::clamp(count / 8, 1, parts);
        runAtOnce(n, [&](int part) {
            work(part, int(int64_t(count) * part / n), int(int64_t(count) * (part + 1) / n));
        });
    };
    SmoothedRows source(heights, radius, read, threads);
    std::vector<double> us(size_t(width) * size_t(band)), vs(us.size());
    // The lowest and highest row on the samples that each part's places reach.
    std::vector<std::pair<double, double>> reached;
    const double reach = reachOf(kind), slack = 1.01;
    Grid out = Grid::ofReal(layout.width, layout.height);
    for (int jb = 0; jb < layout.height; jb += band) {
        const int je = std::min(layout.height, jb + band);
        constexpr double none = std::numeric_limits<double>::infinity();
        reached.assign(size_t(parts), {none, -none});
        inParts(je - jb, [&](int part, int first, int end) {
            std::vector<double> x(static_cast<size_t>(width)), y(static_cast<size_t>(width));
            double low = none, high = -none;
            for (int j = jb + first; j < jb + end; ++j) {
                rowPlaces(backs[size_t(part)], layout, j, tolerance, x, y);
                double *u = us.data() + size_t(j - jb) * size_t(width);
                double *v = vs.data() + size_t(j - jb) * size_t(width);
                for (int i = 0; i < width; ++i) {
                    toSamples(x, y, i, u[i], v[i]);
                    if (onSamples(source, u[i], v[i])) {
                        low = std::min(low, v[i]);
                        high = std::max(high, v[i]);
                    }
                }
            }
            reached[size_t(part)] = {low, high};
        });
        double low = none, high = -none;
        for (const auto &[partLow, partHigh] : reached) {
            low = std::min(low, partLow);
            high = std::max(high, partHigh);
        }
        const int top = low <= high ? int(std::floor(low - reach * kernel.widthY - slack)) : 0;
        const int bottom = low <= high ? int(std::ceil(high + reach * kernel.widthY + slack)) : 0;
        source.hold(top, bottom);
        // Where the cubic gives way to the tent at a missing sample, a place
        // taken on a line could tip a sample from one to the other: places
        // near missing samples are transformed exactly.
        const bool exactNearMissing =
            kind == bil::Resampling::Cubic && !tolerance.isNull() &&
            source.missingIn(std::max(top, 0), std::clamp(bottom, 0, source.rows()));
        inParts(je - jb, [&](int part, int first, int end) {
            std::vector<int> near;
            std::vector<double> x, y;
            for (int j = jb + first; j < jb + end; ++j) {
                double *u = us.data() + size_t(j - jb) * size_t(width);
                double *v = vs.data() + size_t(j - jb) * size_t(width);
                if (exactNearMissing) {
                    near.clear();
                    for (int i = 0; i < width; ++i)
                        if (onSamples(source, u[i], v[i]) &&
                            nearMissing(source, u[i], v[i], kernel))
                            near.push_back(i);
                    exactPlaces(backs[size_t(part)], layout, j, near, x, y);
                    for (size_t k = 0; k < near.size(); ++k)
                        toSamples(x, y, int(k), u[near[k]], v[near[k]]);
                }
                float *row = out.real() + size_t(j) * size_t(width);
                for (int i = 0; i < width; ++i)
                    row[i] = interpolated(source, u[i], v[i], kernel);
            }
        });
        steps.advance(je - jb);
    }
    out.geo =
        bil::GeoReference{layout.left, layout.top, layout.cell, layout.cell, false, layout.epsg};
    return out;
}

QPointF fromLonLat(const bil::GeoReference &geo, double lon, double lat)
{
    if (geo.geographic) return {lon, lat};
    std::vector<double> x{lon}, y{lat};
    transformation(geo).transform(x, y, false);
    return {x[0], y[0]};
}

QPointF toLonLat(const bil::GeoReference &geo, double x, double y)
{
    if (geo.geographic) return {x, y};
    std::vector<double> lon{x}, lat{y};
    transformation(geo).transform(lon, lat, true);
    return {lon[0], lat[0]};
}

CellRegion boxRegion(const MapBox &box, const bil::GeoReference &geo, int width, int height)
{
    double west = box.west, south = box.south, east = box.east, north = box.north;
    if (box.lonLat && !geo.geographic) {
        // The box's edges, walked in steps, bound it in map coordinates.
        constexpr int steps = 32;
        std::vector<double> x, y;
        for (int k = 0; k <= steps; ++k) {
            const double f = double(k) / steps;
            const double lon = box.west + f * (box.east - box.west);
            const double lat = box.south + f * (box.north - box.south);
            x.insert(x.end(), {lon, lon, box.west, box.east});
            y.insert(y.end(), {box.south, box.north, lat, lat});
        }
        transformation(geo).transform(x, y, false);
        const auto [xl, xh] = std::minmax_element(x.begin(), x.end());
        const auto [yl, yh] = std::minmax_element(y.begin(), y.end());
        west = *xl;
        east = *xh;
        south = *yl;
        north = *yh;
    }
    // The first and one past the last cell whose centre lies within [low, high].
    const auto cells = [](double low, double high, double count) {
        const double first = std::clamp(centreAtOrAfter(low), 0.0, count);
        const double end = std::clamp(pastCentreAtOrBefore(high), 0.0, count);
        return std::pair{int(first), int(end)};
    };
    const auto [x0, x1] =
        cells((west - geo.left) / geo.cellWidth, (east - geo.left) / geo.cellWidth, width);
    const auto [y0, y1] =
        cells((geo.top - north) / geo.cellHeight, (geo.top - south) / geo.cellHeight, height);
    if (x0 >= x1 || y0 >= y1) return {0, 0, 0, 0};
    return {x0, y0, x1, y1};
}

} // namespace bil
