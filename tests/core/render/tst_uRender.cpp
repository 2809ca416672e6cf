/*
 * Checks that MakeColor packs three channels into an opaque 0xFF-alpha value, each masked to eight
 * bits.
 */
#include "elevation/render/uRender.h"

#include <gtest/gtest.h>

TEST(BILColors, MakeColorKeepsTheLowEightBitsOfEachChannel)
{
    // 256 masks to 0x00, -1 to 0xFF, and 300 (0x12C) to 0x2C.
    EXPECT_EQ(MakeColor(256, -1, 300), 0xFF00FF2Cu);
    EXPECT_EQ(MakeColor(0, 0, 0), 0xFF000000u);
    EXPECT_EQ(MakeColor(0x12, 0x34, 0x56), 0xFF123456u);
}
