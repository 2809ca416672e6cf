#pragma once

// Where a grid lies, when its file says so: the outer corner of the
// upper-left cell and the size of a cell in the file's own coordinates
// (degrees where geographic). Rows run from top to bottom.

namespace bil {

struct GeoReference
{
    double left = 0, top = 0;
    double cellWidth = 0, cellHeight = 0;
    bool geographic = false; // longitude and latitude rather than map x and y
    int epsg = 0;            // the coordinate system's EPSG code, where known
    bool operator==(const GeoReference &) const = default;
};

} // namespace bil
