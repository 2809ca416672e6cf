#include "elevation/process/uSharedWholeRows.h"

#include "elevation/process/uSmooth.h"

#include <algorithm>

namespace bil {

SharedWholeRows::SharedWholeRows(const HeightsView &heights, int radius, const CellRegion &region,
                                 int keptRows)
    : heights(heights), radius(radius), region(region), keptRows(std::max(keptRows, 1)),
      takenBy(size_t(std::max(region.rows(), 0)), 0)
{
}

void SharedWholeRows::smooth(int first, int end, int16_t *out) const
{
    smoothWhole(heights, radius, {region.x0, region.y0 + first, region.x1, region.y0 + end}, out,
                region.columns(), 1);
}

void SharedWholeRows::take(int reader, int y, int16_t *out)
{
    const uint8_t mine = uint8_t(1 << reader), both = 3;
    const bool again = takenBy[size_t(y)] & mine;
    takenBy[size_t(y)] |= mine;
    const auto found = kept.find(y);
    if (found == kept.end()) return;
    std::copy(found->second.begin(), found->second.end(), out);
    if (again || takenBy[size_t(y)] != both) return;
    --waitingFor[reader];
    takenByBoth.push_back(y);
    // The latest rows stay a while: the band below may ask for its row above again.
    for (; int(takenByBoth.size()) > keptRows; takenByBoth.pop_front())
        kept.erase(takenByBoth.front());
    changed.notify_all();
}

void SharedWholeRows::rows(int reader, int first, int count, int16_t *out)
{
    const int other = 1 - reader, columns = region.columns();
    const auto at = [&](int y) { return out + int64_t(y - first) * columns; };
    std::unique_lock guard(lock);
    // Far ahead of the other reader: wait for it to take rows, unless it
    // waits itself or has left.
    ++waiting[reader];
    changed.notify_all();
    changed.wait(guard,
                 [&] { return waitingFor[other] < keptRows || left[other] || waiting[other] > 0; });
    --waiting[reader];

    // The rows kept are taken; the others this thread smooths, or another
    // that is smoothing them already hands them over.
    std::vector<int> smoothing, handed;
    for (int y = first; y < first + count; ++y)
        if (kept.count(y))
            handed.push_back(y);
        else if (inWork.insert(y).second)
            smoothing.push_back(y);
        else
            handed.push_back(y);
    guard.unlock();
    try {
        for (size_t run = 0, end; run < smoothing.size(); run = end) {
            for (end = run + 1; end < smoothing.size() && smoothing[end] == smoothing[end - 1] + 1;)
                ++end;
            smooth(smoothing[run], smoothing[end - 1] + 1, at(smoothing[run]));
        }
    } catch (...) {
        guard.lock();
        for (int y : smoothing)
            inWork.erase(y);
        changed.notify_all();
        throw;
    }
    guard.lock();
    for (int y : smoothing) {
        inWork.erase(y);
        takenBy[size_t(y)] |= uint8_t(1 << reader);
        // Kept only for a reader that is still to take it.
        if (left[other] || takenBy[size_t(y)] & (1 << other)) continue;
        kept.emplace(y, std::vector<int16_t>(at(y), at(y) + columns));
        ++waitingFor[other];
    }
    changed.notify_all();
    for (int y : handed) {
        changed.wait(guard, [&] { return !inWork.count(y); });
        if (kept.count(y)) {
            take(reader, y, at(y));
            continue;
        }
        // Its smoother failed, or it was let go: smoothed here after all.
        guard.unlock();
        smooth(y, y + 1, at(y));
        guard.lock();
        takenBy[size_t(y)] |= uint8_t(1 << reader);
    }
}

void SharedWholeRows::leave(int reader)
{
    const std::lock_guard guard(lock);
    left[reader] = true;
    changed.notify_all();
}

} // namespace bil
