/*
 * Steps adds up the steps done under one lock and hands Progress the share done, capped at 1,
 * against a total of at least 1; once told to stop, each later advance throws Cancelled.
 */
#include "elevation/grid/uProgress.h"

#include <algorithm>
#include <utility>

namespace bil {

Steps::Steps(Progress progress, Doing doing, int64_t total)
    : progress(std::move(progress)), doing(doing), total(std::max<int64_t>(total, 1))
{
}

void Steps::on(const QString &name)
{
    const std::lock_guard<std::mutex> hold(lock);
    file = name;
}

void Steps::onAfter(int64_t n, const QString &name)
{
    const std::lock_guard<std::mutex> hold(lock);
    next = name;
    nextFrom = done + n;
}

void Steps::advance(int64_t n)
{
    if (!progress) return;
    const std::lock_guard<std::mutex> hold(lock);
    done += n;
    // Strictly after: with onAfter(50) at 0 done, the file changes on the 51st step.
    if (!next.isEmpty() && done > nextFrom) file = std::exchange(next, QString());
    if (!stopped) stopped = !progress(doing, file, std::min(1.0, double(done) / double(total)));
    if (stopped) throw Cancelled();
}

} // namespace bil
