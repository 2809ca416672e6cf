#pragma once

// The smoothed whole metres of a region's rows for two images written at
// once, the texture and the 8-bit heightmap, so that each row is smoothed
// once: a row smoothed for one reader is kept until the other has taken it.
// A reader that runs ahead waits while the other has many rows to take, so
// that the rows kept stay few.

#include "elevation/grid/uHeights.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bil {

class SharedWholeRows
{
public:
    // Up to about keptRows rows wait for the reader behind before the one
    // ahead waits, and as many that both have taken stay kept a while.
    SharedWholeRows(const HeightsView &heights, int radius, const CellRegion &region, int keptRows);

    // Writes rows first .. first + count - 1 of the region one after the
    // other at out, for reader 0 or 1, as smoothWhole writes them. Called
    // from any thread, a reader's bands from several at once.
    void rows(int reader, int first, int count, int16_t *out);

    // The reader asks for no more rows (it is done or failed): the other
    // no longer waits for it.
    void leave(int reader);

private:
    // Smooths rows [first, end) of the region into out, one after the other.
    void smooth(int first, int end, int16_t *out) const;
    // Reader takes row y, kept or not, into out. Called locked.
    void take(int reader, int y, int16_t *out);

    HeightsView heights;
    int radius;
    CellRegion region;
    int keptRows;

    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<int, std::vector<int16_t>> kept;
    std::unordered_set<int> inWork; // rows a thread is smoothing
    std::vector<uint8_t> takenBy;   // per row, bit r set once reader r has it
    std::deque<int> takenByBoth;    // kept rows, in the order both had them
    int waitingFor[2] = {};         // rows kept for each reader
    int waiting[2] = {};            // each reader's threads waiting for the other
    bool left[2] = {};
};

} // namespace bil
