#include "elevation/render/uRender.h"

#include "elevation/grid/uBands.h"

#include <cmath>
#include <mutex>

namespace bil {

ColorLut colorLut(BILColorFunc color)
{
    ColorLut lut(bil::heightCount);
    for (int h = bil::heightLowest; h <= bil::heightHighest; ++h)
        lut[size_t(h + bil::heightOffset)] = color(int16_t(h));
    return lut;
}

WholeRange wholeRange(const int16_t *first, int64_t pitch, int columns, int rows, int threads)
{
    const int16_t corner = *first;
    int16_t lo = corner, hi = corner;
    std::mutex joining;
    bil::forEachBand(
        std::max(0, rows),
        [&](int jb, int je) {
            int16_t bandLo = corner, bandHi = corner;
            for (int j = jb; j < je; ++j) {
                const int16_t *row = first + int64_t(j) * pitch;
                for (int i = 0; i < columns; ++i) {
                    bandLo = std::min(bandLo, row[i]);
                    bandHi = std::max(bandHi, row[i]);
                }
            }
            const std::lock_guard lock(joining);
            lo = std::min(lo, bandLo);
            hi = std::max(hi, bandHi);
        },
        threads);
    return {lo, hi};
}

} // namespace bil

TAlphaColor MakeColor(int red, int green, int blue)
{
    return 0xFF000000u | (uint32_t(red) & 0xFF) << 16 | (uint32_t(green) & 0xFF) << 8 |
           (uint32_t(blue) & 0xFF);
}
