#pragma once

// The grid globals from a known start, for the tests of the globals and of
// the stages they reach through them.

#include "elevation/uFMXBILUtils.h"

#include "tests/support/gridFiles.h"
#include "tests/support/gridState.h"
#include "tests/support/images.h"

#include <QtGlobal>

#include <cstdio>
#include <vector>

inline std::vector<int16_t> data(int count)
{
    return {BILData, BILData + count};
}

// Every test starts from a known table: height h gets colour 0xFF000000 | (h + 32768).
inline void rampColors()
{
    for (int h = -32768; h <= 32767; ++h)
        BILColorOf(int16_t(h)) = 0xFF000000u | uint32_t(h + 32768);
}

// Random inputs come from a fixed seed, printed, so that a failure can be
// reproduced; RELIEVA_TEST_SEED tries another.
inline quint32 testSeed()
{
    static const quint32 seed = [] {
        bool ok = false;
        const quint32 given = qEnvironmentVariable("RELIEVA_TEST_SEED").toUInt(&ok);
        const quint32 chosen = ok ? given : 20261210u;
        std::printf("Random test inputs from seed %u (set RELIEVA_TEST_SEED for another)\n",
                    chosen);
        return chosen;
    }();
    return seed;
}

// Starts from no file name, no colour-table problem and the ramp of colours.
class BILTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        BILFileName.clear();
        BILColorTableProblem.clear();
        rampColors();
    }
};
