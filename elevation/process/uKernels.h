#pragma once

// The interpolation kernels that resampling and reprojection share, as
// functions of the distance in samples.
//
// Near missing samples: a cubic kernel's negative lobes only balance when
// every sample it weighs is there; renormalising what is left can give any
// height at all, even an infinite one. So where a cubic kernel's support
// holds a missing sample, the cell is the mean of the valid samples of that
// support weighted by the tent below, which is positive all over it, widened
// as the cubic is when shrinking; a support without a valid sample gives a
// missing cell. Such a cell lies within the lowest and highest heights its
// kernel reads. Elsewhere the cubic stands, as in GDAL. Bilinear and nearest
// weigh nothing negative and keep their own rule: the valid samples'
// weighted mean.

#include <algorithm>
#include <cmath>
#include <limits>

namespace bil {

// Keys' cubic convolution kernel with a = -0.5.
inline double keysCubic(double x)
{
    x = std::abs(x);
    if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0;
}

// Bilinear interpolation's kernel.
inline double triangle(double x)
{
    return std::max(0.0, 1 - std::abs(x));
}

// The cubic's stand-in beside missing samples: a triangle as wide as the
// cubic's support.
inline double tent(double x)
{
    return triangle(x / 2);
}

// Where a kernel's weighted sum goes as a float: a mean of finite floats can
// overshoot a float's range by the cubic's lobes, and an infinity would read
// as missing.
inline float heightOf(double v)
{
    return float(std::clamp(v, -double(std::numeric_limits<float>::max()),
                            double(std::numeric_limits<float>::max())));
}

} // namespace bil
