#pragma once

// The colour type of the grid's colour table and of the widgets alike: kept
// apart so that neither has to include the other to name a colour.

#include <cstdint>

using TAlphaColor = uint32_t; // 0xAARRGGBB; stored blue, green, red, alpha
