#pragma once

// Splits work across the cores: a pass over the grid's rows in one band per
// core, or tasks handed out one at a time to whichever core is free.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace bil {

inline int coreCount()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Runs work(0) .. work(count - 1) at once, work(0) on the calling thread, and
// returns when all are done. What one throws is rethrown here, on the calling
// thread, so that a failure never ends the process.
template <typename Work> void runAtOnce(int count, Work work)
{
    std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
    const auto run = [&](int i) {
        try {
            work(i);
        } catch (...) {
            failures[size_t(i)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < count; ++i) {
        try {
            workers.emplace_back(run, i);
        } catch (const std::exception &) {
            run(i); // no thread to be had: this one does the work
        }
    }
    run(0);
    for (auto &w : workers)
        w.join();
    for (const auto &failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// Runs band(first, end) on one band of the rows [0, rows) per thread, for
// up to threads threads.
template <typename Band> void forEachBand(int rows, Band band, int threads = coreCount())
{
    const int bands = std::clamp(rows / 64, 1, std::max(threads, 1));
    runAtOnce(bands, [&](int b) {
        band(int(int64_t(rows) * b / bands), int(int64_t(rows) * (b + 1) / bands));
    });
}

// Runs worker(next) once per thread, for up to tasks and up to threads
// threads; next() hands out the tasks 0 .. tasks - 1 in order, then -1, so
// a thread that is done early takes more. A worker sets up what it reuses
// from task to task.
template <typename Worker> void shareTasks(int tasks, Worker worker, int threads = coreCount())
{
    std::atomic<int> taken{0};
    const auto next = [&] {
        const int t = taken.fetch_add(1);
        return t < tasks ? t : -1;
    };
    runAtOnce(std::min(tasks, std::max(threads, 1)), [&](int) { worker(next); });
}

// Runs the tasks 0 .. tasks - 1 as shareTasks hands them out, each thread
// with its own work = makeWorker(), and hands each result of work(task) to
// deliver in the tasks' order, one at a time: an encoder's blocks, made on
// every core and written in turn. A failure stops the other threads at their
// next task and is rethrown here.
template <typename MakeWorker, typename Deliver>
void shareTasksInOrder(int tasks, MakeWorker makeWorker, Deliver deliver, int threads = coreCount())
{
    using Result = decltype(makeWorker()(0));
    // Results done ahead of one still in work wait here; the rest are out.
    std::vector<std::optional<Result>> waiting(static_cast<size_t>(std::max(tasks, 0)));
    std::mutex delivering;
    int nextOut = 0;
    std::atomic<bool> failed{false};
    shareTasks(
        tasks,
        [&](const auto &next) {
            auto work = makeWorker();
            try {
                for (int task; !failed && (task = next()) >= 0;) {
                    Result result = work(task);
                    const std::lock_guard lock(delivering);
                    waiting[size_t(task)] = std::move(result);
                    for (; nextOut < tasks && waiting[size_t(nextOut)]; ++nextOut) {
                        Result out = std::move(*waiting[size_t(nextOut)]);
                        waiting[size_t(nextOut)].reset();
                        deliver(std::move(out));
                    }
                }
            } catch (...) {
                failed = true;
                throw;
            }
        },
        threads);
}

} // namespace bil
