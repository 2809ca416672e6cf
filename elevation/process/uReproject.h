#pragma once

// A region of a grid in degrees reprojected to the UTM zone of its centre,
// so that its cells are square on the ground.

#include "elevation/grid/uGrid.h"
#include "elevation/grid/uProgress.h"
#include "elevation/process/uResample.h"

#include <QPointF>

#include <cmath>

namespace bil {

// The UTM zone of longitude lon and latitude lat on WGS 84, as an EPSG code:
// 326zz north of the equator, 327zz south of it.
int utmZoneEpsg(double lon, double lat);

// A UTM zone's EPSG code as people name the zone: 32632 is "UTM 32N".
QString utmZoneName(int epsg);

// The metres a degree of latitude and a degree of longitude span on the
// WGS 84 ellipsoid at latitude lat: first north-south, then east-west.
std::pair<double, double> metresPerDegree(double lat);

// A rectangle in a grid's own coordinates, or in longitude and latitude.
struct MapBox
{
    double west = 0, south = 0, east = 0, north = 0;
    bool lonLat = false;
    bool operator==(const MapBox &) const = default;
};

// In cells from a grid's left or top edge: the first cell whose centre lies
// at or beyond v, and one past the last whose centre lies at or before v.
// A box from v to w takes the cells from centreAtOrAfter(v) up to
// pastCentreAtOrBefore(w).
inline double centreAtOrAfter(double v)
{
    return std::ceil(v - 0.5);
}
inline double pastCentreAtOrBefore(double v)
{
    return std::floor(v - 0.5) + 1;
}

// The cells of a width x height grid placed by geo whose centres lie in box;
// empty when none does. A box in longitude and latitude is converted to a
// projected grid's coordinates, the region taking in all of it. Throws
// bil::Error when a projected grid names no coordinate system to convert to.
CellRegion boxRegion(const MapBox &box, const bil::GeoReference &geo, int width, int height);

// A place in degrees of longitude and latitude (WGS 84) in the coordinates
// of a grid placed by geo, and back: the same numbers for a grid in degrees,
// converted with PROJ for a projected one. Throws bil::Error when a projected
// grid names no coordinate system.
QPointF fromLonLat(const bil::GeoReference &geo, double lon, double lat);
QPointF toLonLat(const bil::GeoReference &geo, double x, double y);

// The widest region in longitude that one zone takes: three zones' width.
// Farther from the zone's central meridian its scale grows by more than a
// percent, and a whole world would fold onto itself.
constexpr double maxUtmDegrees = 18;

// Where the samples of a region of a geographic grid lie in the UTM zone of
// the region's centre: square cells about that centre within the region,
// as many as width x height where given (not 0), of the largest size that
// keeps them within it; else of the region's north-south cell size, as many
// as fit.
struct UtmLayout
{
    int epsg = 0;
    double left = 0, top = 0; // the outer corner of the upper-left cell, in metres
    double cell = 0;          // a cell's side, in metres
    int width = 0, height = 0;
};
UtmLayout utmLayout(const bil::GeoReference &geo, const CellRegion &region, int width, int height);

// How far, in cells of the grid, a reprojected sample's place may lie from
// its exact place by default: half a thousandth of a cell moved no height of
// steep, rough ground by a centimetre, at one or three seconds of arc a cell
// (a thousandth moved some by 2 cm), where gdalwarp's default of an eighth
// moves some by over a metre.
constexpr double defaultPlaceTolerance = 0.0005;

// The heights of region of a geographic grid placed by geo, smoothed at
// radius and unrounded, at the samples of layout, as utmLayout gives it for
// the region. Each sample is interpolated at its centre's place in the grid as
// kind says (nearest, bilinear or Keys' cubic), bilinear leaving missing
// samples out; a cubic whose support holds a missing sample gives way to a
// tent over the valid samples of that support (uKernels.h), so that no
// height goes beyond those it is made from. Near the region's edges it reads
// the grid beyond them; a sample with no valid sample in its support is
// missing. Spreads over up to threads threads and tells progress how far it
// has got with file, as Reprojecting. Throws bil::Error when PROJ cannot make the
// transformation.
//
// Each sample's place in the grid is transformed exactly where placeTolerance
// is 0, and for the nearest sample. Otherwise places along each row are taken
// on straight lines between exactly transformed ones wherever a line's middle
// lies within placeTolerance cells of its exact place, as gdalwarp does.
Grid toUtm(const HeightsView &heights, const bil::GeoReference &geo, int radius,
           const CellRegion &region, const UtmLayout &layout, bil::Resampling kind,
           int threads = coreCount(), const Progress &progress = {}, const QString &file = {},
           double placeTolerance = defaultPlaceTolerance);

} // namespace bil
