#include "elevation/render/uReliefMaps.h"

#include "elevation/process/uReproject.h"
#include "elevation/process/uSmooth.h"
#include "elevation/render/uRender.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace bil {

namespace {

constexpr double degree = std::numbers::pi / 180;

// The shade of a cell whose slope falls x across and y down (Horn's
// differences, west less east and south less north over the spacing, rows
// counted southwards as negative), from 0 (unlit) to 1.
struct Shader
{
    explicit Shader(const MapChoices &c)
        : shading(c.shading), sinAltitude(std::sin(c.altitude * degree)),
          cosAltitude(std::cos(c.altitude * degree)), sinAzimuth(std::sin(c.azimuth * degree)),
          cosAzimuth(std::cos(c.azimuth * degree))
    {
    }

    // The light from the azimuth whose sine and cosine are given.
    double lit(double x, double y, double sinAz, double cosAz) const
    {
        return sinAltitude - (y * cosAz - x * sinAz) * cosAltitude;
    }

    double operator()(double x, double y) const
    {
        const double xx = x * x, yy = y * y, both = xx + yy;
        const double tilt = std::sqrt(1 + both);
        switch (shading) {
        case Shading::Single:
            return std::max(0.0, lit(x, y, sinAzimuth, cosAzimuth) / tilt);
        case Shading::Combined: {
            const double angle =
                std::acos(std::clamp(lit(x, y, sinAzimuth, cosAzimuth) / tilt, -1.0, 1.0));
            return std::max(0.0, 1 - angle * std::atan(std::sqrt(both)) /
                                         (std::numbers::pi / 2 * std::numbers::pi / 2));
        }
        case Shading::Multidirectional: {
            if (both == 0) return sinAltitude;
            const double half = std::sqrt(0.5);
            // Each light weighs as its direction lies across the slope's.
            const double w225 = 0.5 * both - x * y, w270 = xx, w315 = both - w225, w360 = yy;
            const double blend = w225 * std::max(0.0, lit(x, y, -half, -half)) +
                                 w270 * std::max(0.0, lit(x, y, -1, 0)) +
                                 w315 * std::max(0.0, lit(x, y, -half, half)) +
                                 w360 * std::max(0.0, lit(x, y, 0, 1));
            return blend / both / 2 / tilt;
        }
        }
        return 0;
    }

    Shading shading;
    double sinAltitude, cosAltitude, sinAzimuth, cosAzimuth;
};

// The slope's grey level, 0 to 255 for 0 to 90 degrees, from the square of
// the gradient's length: each level's lower edge is the square of the tangent
// of its lowest angle. A cheap arctangent guesses the level; the edges
// settle it, so that it is the angle's level rounded, without libm's
// arctangent, which would be most of the map's work.
class SlopeLevels
{
public:
    SlopeLevels()
    {
        for (int g = 1; g < 256; ++g)
            edge[size_t(g)] = std::pow(std::tan((g - 0.5) / 255 * 90 * degree), 2);
    }

    uint8_t operator()(double squared) const
    {
        const double r = std::sqrt(squared), t = r > 1 ? 1 / r : r, tt = t * t;
        // Abramowitz and Stegun 4.4.49: within 1e-5 on [0, 1].
        double angle =
            t *
            (0.9998660 + tt * (-0.3302995 + tt * (0.1801410 + tt * (-0.0851330 + tt * 0.0208351))));
        if (r > 1) angle = std::numbers::pi / 2 - angle;
        int g = std::clamp(int(angle / (90 * degree) * 255 + 0.5), 0, 255);
        while (g > 0 && squared < edge[size_t(g)])
            --g;
        while (g < 255 && squared >= edge[size_t(g) + 1])
            ++g;
        return uint8_t(g);
    }

private:
    double edge[256] = {};
};

} // namespace

void reliefRows(ReliefMap map, const MapChoices &choices, const HeightsView &heights, int radius,
                const CellRegion &region, const std::optional<GeoReference> &geo, int first,
                int count, void *out)
{
    // The heights of the rows and columns the windows reach, one beyond the
    // region's on each side where the grid has them.
    const int y0 = region.y0 + first, y1 = y0 + count;
    const CellRegion reach{std::max(0, region.x0 - 1), std::max(0, y0 - 1),
                           std::min(heights.width, region.x1 + 1),
                           std::min(heights.height, y1 + 1)};
    const int across = reach.columns();
    // Floats, as gdaldem takes them; kept from call to call, as fresh
    // memory costs the system more to hand over than the map to compute.
    thread_local std::vector<float> z;
    z.resize(size_t(across) * size_t(reach.rows()));
    exactMeans(
        heights, radius, reach,
        [&](int y, const double *means) {
            std::transform(means, means + across, z.begin() + ptrdiff_t(y - reach.y0) * across,
                           [](double mean) { return float(mean); });
        },
        1);
    const Shader shade(choices);
    static const SlopeLevels slopeLevel;
    const bool southwards = choices.normals == Normals::DirectX;
    for (int y = y0; y < y1; ++y) {
        // The spacing across and down, down negative as rows run southwards.
        double dx = 1, dy = -1;
        if (geo && geo->geographic) {
            const auto [northSouth, eastWest] =
                metresPerDegree(geo->top - (y + 0.5) * geo->cellHeight);
            dx = geo->cellWidth * eastWest;
            dy = -geo->cellHeight * northSouth;
        } else if (geo) {
            dx = geo->cellWidth;
            dy = -geo->cellHeight;
        }
        const auto height = [&](int cx, int cy) -> const float & {
            return z[size_t(cy - reach.y0) * size_t(across) + size_t(cx - reach.x0)];
        };
        const ptrdiff_t at = ptrdiff_t(y - y0) * region.columns() - region.x0;
        uint8_t *row = static_cast<uint8_t *>(out) + at;
        TAlphaColor *colours = static_cast<TAlphaColor *>(out) + at;
        // gx falls eastwards, gy rises northwards.
        const auto write = [&](int x, double gx, double gy) {
            switch (map) {
            case ReliefMap::Slope:
                row[x] = slopeLevel(gx * gx + gy * gy);
                break;
            case ReliefMap::Hillshade:
                row[x] = uint8_t(std::clamp(1 + 254 * shade(gx, gy), 0.0, 255.0) + 0.5);
                break;
            case ReliefMap::Normals: {
                const double length = std::sqrt(1 + gx * gx + gy * gy);
                const auto level = [&](double v) { return int(v / length * 127.5 + 128); };
                colours[x] = MakeColor(level(gx), level(southwards ? gy : -gy), level(1));
                break;
            }
            }
        };
        const bool inside = y > 0 && y + 1 < heights.height;
        for (int x = region.x0; x < region.x1; ++x) {
            // Most windows lie in the grid with every height there.
            if (inside && x > 0 && x + 1 < heights.width) {
                const float *n = &height(x, y - 1), *m = &height(x, y), *s = &height(x, y + 1);
                const double gx =
                    ((n[-1] + 2 * m[-1] + s[-1]) - (n[1] + 2 * m[1] + s[1])) / (8 * dx);
                const double gy =
                    ((s[-1] + 2 * s[0] + s[1]) - (n[-1] + 2 * n[0] + n[1])) / (8 * dy);
                if (!std::isnan(gx + gy + m[0])) {
                    write(x, gx, gy);
                    continue;
                }
            }
            const double e = height(x, y);
            if (std::isnan(e)) {
                write(x, 0, 0);
                continue;
            }
            // The window, rows from the north. Beyond the grid's edge it goes
            // on as the two rows or columns before the edge run; a neighbour
            // without a height counts as the cell itself.
            double w[3][3];
            const bool rowOff[3] = {y == 0, false, y + 1 == heights.height};
            const bool columnOff[3] = {x == 0, false, x + 1 == heights.width};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    w[j][i] = rowOff[j] || columnOff[i] ? 0 : height(x + i - 1, y + j - 1);
            for (int j : {0, 2})
                if (rowOff[j])
                    for (int i = 0; i < 3; ++i)
                        w[j][i] = rowOff[2 - j] ? w[1][i] : 2 * w[1][i] - w[2 - j][i];
            for (int i : {0, 2})
                if (columnOff[i])
                    for (int j = 0; j < 3; ++j)
                        w[j][i] = columnOff[2 - i] ? w[j][1] : 2 * w[j][1] - w[j][2 - i];
            for (auto &line : w)
                for (double &v : line)
                    if (std::isnan(v)) v = e;
            const double a = w[0][0], b = w[0][1], c = w[0][2], d = w[1][0], f = w[1][2],
                         g = w[2][0], h = w[2][1], i = w[2][2];
            write(x, ((a + 2 * d + g) - (c + 2 * f + i)) / (8 * dx),
                  ((g + 2 * h + i) - (a + 2 * b + c)) / (8 * dy));
        }
    }
}

} // namespace bil
