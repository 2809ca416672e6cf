#pragma once

// Maps of the relief's shape beside the texture: shaded relief and slope,
// from Horn's gradient of the heights the 16-bit heightmap holds (the
// smoothing's unrounded means) and the cells' spacing on the ground, as
// gdaldem computes them with -compute_edges.

#include "elevation/grid/uGeoReference.h"
#include "elevation/grid/uHeights.h"

#include <cstdint>
#include <optional>

namespace bil {

// How the relief is lit: by one light, by lights from 225, 270, 315 and 360
// degrees weighted by the slope's aspect (gdaldem -multidirectional), or by
// one light with the shade darkened by the slope (gdaldem -combined).
enum class Shading
{
    Single,
    Multidirectional,
    Combined
};

// Which way a normal map's green points: north (OpenGL: Unity, Godot,
// Blender) or south (DirectX: Unreal).
enum class Normals
{
    None,
    OpenGL,
    DirectX
};

// The maps an export writes beside the texture and the heightmap.
struct MapChoices
{
    bool hillshade = false; // grey 1 (unlit) to 255 (lit square on)
    bool slope = false;     // 0 to 90 degrees as grey 0 to 255
    Shading shading = Shading::Single;
    double azimuth = 315, altitude = 45; // the single light's, in degrees
    // The surface's unit normal, east in red, north (or south) in green and
    // up in blue, each from -1 to 1 as 0 to 255: flat is 128, 128, 255.
    Normals normals = Normals::None;

    bool any() const { return hillshade || slope || normals != Normals::None; }
};

enum class ReliefMap
{
    Hillshade,
    Slope,
    Normals
};

// Writes rows first .. first + count - 1 of the region's map, one grey byte
// a cell (the normals: one 0xAARRGGBB word), from the heights at radius; the windows read the grid
// beyond the region. Beyond the grid's edge a window goes on as the last two rows or columns run; a
// neighbour without a height counts as the cell itself, and a cell without one is flat. The spacing
// is in metres where geo places the grid (a grid in degrees on the WGS 84 ellipsoid at each row's
// latitude), else one cell.
void reliefRows(ReliefMap map, const MapChoices &choices, const HeightsView &heights, int radius,
                const CellRegion &region, const std::optional<GeoReference> &geo, int first,
                int count, void *out);

} // namespace bil
