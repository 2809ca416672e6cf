#pragma once

// What every stage of the core shares: the error it throws and the 16-bit
// height range its tables are indexed by.

#include <QString>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

// A failure that no refusal foresees (a sample file that cannot be read, an
// image that cannot be written). what() names the file and the cause.
class BILError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Tables with one entry per 16-bit height are indexed by height + offset.
constexpr int BILHeightLowest = std::numeric_limits<int16_t>::min();
constexpr int BILHeightHighest = std::numeric_limits<int16_t>::max();
constexpr int BILHeightOffset = -BILHeightLowest;
constexpr int BILHeightCount = BILHeightHighest - BILHeightLowest + 1;

namespace bil {

// Runs work; running out of memory becomes a BILError that says what was
// being done, "Not enough memory to <doing>.", instead of std::bad_alloc.
template <typename Work> void whileDoing(const QString &doing, Work work)
{
    try {
        work();
    } catch (const std::bad_alloc &) {
        throw BILError(QStringLiteral("Not enough memory to %1.").arg(doing).toStdString());
    }
}

} // namespace bil
