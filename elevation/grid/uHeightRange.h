#pragma once

// The heights an export maps to black and white, in metres: whole metres
// for an 8-bit heightmap, as exact as the smoothed heights for 16 bits.

#include <type_traits>

struct BILHeightRange
{
    double lowest = 0, highest = 0;

    BILHeightRange() = default;
    // From whole metres or decimals alike.
    template <typename Low, typename High>
    requires std::is_arithmetic_v<Low> && std::is_arithmetic_v<High> BILHeightRange(Low low,
                                                                                    High high)
        : lowest(double(low)), highest(double(high))
    {
    }
    bool operator==(const BILHeightRange &) const = default;
};
