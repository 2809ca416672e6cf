#pragma once

// What the readers of files that describe themselves (TIFF, ASCII grids, BIL
// headers beyond 16-bit samples) hand the loader: the grid's size and a way
// to read its heights, and how they keep samples of every type.

#include "elevation/grid/uGrid.h"
#include "elevation/grid/uProgress.h"

#include <QHash>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>

namespace bil {

struct GridSource
{
    int64_t width = 0, height = 0; // as the file says; the open routine checks them
    int32_t noData = bil::heightLowest;
    std::optional<bil::GeoReference> geo;
    bool turned = false;      // placed turned against north, so without geo
    bool wholeSamples = true; // signed 16-bit samples; else any other type, kept as floats
    bool bigEndian = false;   // the byte order of a file of raw samples
    // Writes width x height heights row by row: signed 16-bit samples as they
    // are into whole, missing ones as noData; any other type into real as
    // floats, never rounded on the way in, missing ones NaN. Samples outside
    // wanted may be left unwritten by a reader that can skip them. Spreads
    // over up to threads threads, advancing steps by the cells read. Gives
    // how many samples realFrom dropped. Throws bil::Error naming the file
    // when it cannot.
    std::function<int64_t(int16_t *whole, float *real, const CellRegion &wanted, int threads,
                          Steps &steps)>
        read;
};

// How a sample of type T is kept: signed 16-bit heights as they are, every
// other type as a 32-bit float.
template <typename T> using Stored = std::conditional_t<std::is_same_v<T, int16_t>, int16_t, float>;

// Of whole and real, the one that keeps samples of type T.
template <typename T> Stored<T> *storeFor(int16_t *whole, float *real)
{
    if constexpr (std::is_same_v<T, int16_t>)
        return whole;
    else
        return real;
}

constexpr float missingReal = std::numeric_limits<float>::quiet_NaN();

// Metres beyond which no ground lies, either way: such a height is damage
// or an unmarked missing value, never part of the grid's range.
constexpr double absurdHeight = 1e6;

// A sample kept as a float: NaN is missing, as it is in float files without
// a missing value; an infinite or absurd height is missing too, and counted
// in dropped. A double just short of a half metre may narrow onto the half,
// which whole metres round away from zero: it is kept on its own side, one
// float step away.
inline float realFrom(double v, int64_t &dropped)
{
    if (std::isnan(v)) return missingReal;
    if (std::abs(v) > absurdHeight) {
        ++dropped;
        return missingReal;
    }
    const float f = float(v);
    if (std::round(double(f)) == std::round(v)) return f;
    return std::nextafter(f, v < double(f) ? -FLT_MAX : FLT_MAX);
}

// The types samples come in.
enum class SampleType
{
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Float32,
    Float64
};

// Calls f with a value of type's own C++ type, so that one template serves all.
template <typename F> decltype(auto) withSampleType(SampleType type, F &&f)
{
    switch (type) {
    case SampleType::Int8:
        return f(int8_t{});
    case SampleType::UInt8:
        return f(uint8_t{});
    case SampleType::Int16:
        return f(int16_t{});
    case SampleType::UInt16:
        return f(uint16_t{});
    case SampleType::Int32:
        return f(int32_t{});
    case SampleType::UInt32:
        return f(uint32_t{});
    case SampleType::Float32:
        return f(float{});
    case SampleType::Float64:
        break;
    }
    return f(double{});
}

// Whether a sample is the file's missing value (NaN when it has none). A
// float sample is compared as a float, as its writer stored the value.
template <typename T> bool isMissing(T v, double noData)
{
    if constexpr (std::is_same_v<T, float>)
        return std::abs(noData) <= FLT_MAX ? v == float(noData) : double(v) == noData;
    else
        return double(v) == noData;
}

} // namespace bil
