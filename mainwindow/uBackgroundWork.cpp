/*
 * Runs one job on a fresh QThread while a nested event loop keeps this thread handling events,
 * then rethrows the job's failure here. The job writes each report into a mutex-guarded record
 * through the Progress callback, whose return value says whether to go on. A 100 ms timer copies
 * that record out and emits progressed once QuietMilliseconds have passed. cancel sets the atomic
 * flag that stopFlag points to only while run is under way.
 */
#include "mainwindow/uBackgroundWork.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <mutex>

bool BackgroundWork::run(bil::Doing doing, const QString &file,
                         const std::function<void(const bil::Progress &)> &work)
{
    std::atomic<bool> stop{false};
    // The latest report, read here ten times a second rather than sent at each band.
    struct
    {
        std::mutex lock;
        bil::Doing doing;
        QString file;
        double done = 0;
    } latest{{}, doing, file};
    const bil::Progress progress = [&](bil::Doing d, const QString &f, double done) {
        const std::lock_guard<std::mutex> hold(latest.lock);
        latest.doing = d;
        latest.file = f;
        latest.done = done;
        // Returning false asks the work to stop; cancel sets this flag from the interface's
        // thread.
        return !stop.load();
    };

    std::exception_ptr failure;
    bool cancelled = false;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(progress);
        } catch (const bil::Cancelled &) {
            cancelled = true;
        } catch (...) {
            // Kept as an exception_ptr so that it crosses back to this thread, where it is
            // rethrown after wait.
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, this, [&] {
        if (clock.elapsed() < QuietMilliseconds) return;
        std::unique_lock<std::mutex> hold(latest.lock);
        const bil::Doing d = latest.doing;
        const QString f = latest.file;
        const double done = latest.done;
        // Unlocked before emitting, so slots never hold up the worker's next report.
        hold.unlock();
        emit progressed(d, f, done);
    });
    stopFlag = &stop;
    clock.start();
    tick.start();
    thread->start();
    loop.exec();
    // Joins the thread before the locals its lambda captured go out of scope.
    thread->wait();
    // From here running() gives false and a late cancel does nothing.
    stopFlag = nullptr;
    emit ended();
    if (failure) std::rethrow_exception(failure);
    return !cancelled;
}

void BackgroundWork::cancel()
{
    if (stopFlag) stopFlag->store(true);
}
