#pragma once

// The heights an export maps to black and white, in metres: whole metres
// for an 8-bit heightmap, as exact as the smoothed heights for 16 bits.

#include <type_traits>

namespace bil {

struct HeightRange
{
    double lowest = 0, highest = 0;

    HeightRange() = default;
    // From whole metres or decimals alike.
    template <typename Low, typename High>
    requires std::is_arithmetic_v<Low> && std::is_arithmetic_v<High> HeightRange(Low low, High high)
        : lowest(double(low)), highest(double(high))
    {
    }
    bool operator==(const HeightRange &) const = default;
};

} // namespace bil
