#include "elevation/grid/uGrid.h"

#include <QFile>

#include <algorithm>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <sys/resource.h>
#endif
#include <unistd.h>

namespace bil {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// Room for count samples, not yet touched, in huge pages where the system
// gives them: a grid in 4 KB pages costs a page fault for every 2048 samples
// on its first touch. Throws std::bad_alloc when the memory cannot be had.
template <typename T> LargeArray<T> largeArray(size_t count)
{
    const size_t bytes = (count * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
    void *p = ::operator new(bytes, std::align_val_t(kHugePage));
#ifdef __linux__
    madvise(p, bytes, MADV_HUGEPAGE); // only advice: without it, small pages
#endif
    return LargeArray<T>(static_cast<T *>(p));
}

#ifdef __linux__
// The text of a small file of the kernel's, empty where it cannot be read.
QByteArray kernelFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The whole numbers after key on the first line of text that starts with it;
// none where no line does ("max" is no number).
std::vector<int64_t> numbersAfter(const QByteArray &text, QByteArrayView key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(key)) continue;
        std::vector<int64_t> numbers;
        for (const QByteArray &word : line.mid(key.size()).simplified().split(' ')) {
            bool ok = false;
            const qlonglong v = word.toLongLong(&ok);
            if (ok) numbers.push_back(v);
        }
        return numbers;
    }
    return {};
}
#endif

} // namespace

void FreeLarge::operator()(void *p) const
{
    ::operator delete(p, std::align_val_t(kHugePage));
}

Grid Grid::ofWhole(int32_t width, int32_t height, int32_t noData, int16_t *wholeInto)
{
    Grid g;
    if (!wholeInto) {
        g.ownWhole = largeArray<int16_t>(size_t(width) * size_t(height));
        wholeInto = g.ownWhole.get();
    }
    g.view_ = {width, height, wholeInto, noData, nullptr};
    return g;
}

Grid Grid::ofReal(int32_t width, int32_t height)
{
    Grid g;
    g.ownReal = largeArray<float>(size_t(width) * size_t(height));
    // In whole metres (heightFrom) a missing float is the lowest height.
    g.view_ = {width, height, nullptr, bil::heightLowest, g.ownReal.get()};
    return g;
}

int64_t availableMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    int64_t memory = pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : INT64_MAX;
#ifdef __linux__
    const auto least = [&](int64_t bytes) {
        memory = std::min(memory, std::max<int64_t>(bytes, 0));
    };
    if (const auto kb = numbersAfter(kernelFile("/proc/meminfo"), "MemAvailable:"); !kb.empty())
        least(kb[0] * 1024);
    // Sizes in pages: the whole address space, then data and stack.
    const std::vector<int64_t> statm = numbersAfter(kernelFile("/proc/self/statm"), "");
    for (const auto &[resource, used] :
         {std::pair{RLIMIT_AS, size_t(0)}, std::pair{RLIMIT_DATA, size_t(5)}}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            statm.size() > used)
            least(int64_t(limit.rlim_cur) - statm[used] * pageSize);
    }
    // The memory cgroup's limit: the process's own group under version 2,
    // the hierarchy's root as a container sees it under version 1. Its use
    // counts the file cache, which the kernel gives back, so only the limit.
    QByteArray group;
    for (const QByteArray &line : kernelFile("/proc/self/cgroup").split('\n'))
        if (line.startsWith("0::")) group = line.mid(3).trimmed();
    if (group == "/") group.clear();
    for (const QByteArray &limit : {"/sys/fs/cgroup" + group + "/memory.max",
                                    QByteArray("/sys/fs/cgroup/memory/memory.limit_in_bytes")})
        if (const std::vector<int64_t> max = numbersAfter(kernelFile(limit), ""); !max.empty())
            least(max[0]);
#endif
    return memory;
}

QString memoryText(int64_t bytes)
{
    constexpr double mib = 1024.0 * 1024.0;
    return bytes >= 1024 * mib
               ? QStringLiteral("%1 GB").arg(double(bytes) / (1024 * mib), 0, 'f', 1)
               : QStringLiteral("%1 MB").arg(double(bytes) / mib, 0, 'f', 0);
}

} // namespace bil
