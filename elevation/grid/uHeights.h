#pragma once

// A grid's heights as its file holds them, a region of its cells, and the
// rounding that every stage takes heights to whole metres with.

#include "elevation/grid/uBands.h"

#include <cstdint>

namespace bil {

// A grid's samples as its file holds them: signed 16-bit heights with their
// missing value, or floats with NaN for missing.
struct HeightsView
{
    int32_t width = 0, height = 0;
    const int16_t *whole = nullptr; // one of the two
    int32_t noData = 0;
    const float *real = nullptr;
};

// The rectangle of cells x0 <= x < x1, y0 <= y < y1.
struct CellRegion
{
    int x0, y0, x1, y1;
    int columns() const { return x1 - x0; }
    int rows() const { return y1 - y0; }
};

// Rounds to the nearest integer, halves to even, for |v| < 2^51: adding and
// taking away 1.5 * 2^52 leaves no fraction bits, and the default rounding
// mode breaks ties to even. Unlike std::nearbyint it compiles to two adds,
// which vectorise.
inline double roundHalfEven(double v)
{
    constexpr double magic = 6755399441055744.0;
    return (v + magic) - magic;
}

// The same for floats, |v| < 2^22.
inline float roundHalfEven(float v)
{
    constexpr float magic = 12582912.0f;
    return (v + magic) - magic;
}

} // namespace bil
