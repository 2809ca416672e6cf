#pragma once

// What every stage of the core shares: the error it throws and the 16-bit
// height range its tables are indexed by.

#include <QString>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

// How a piece of work ended short: refused before it began (a grid of no use
// or beyond memory, a region without cells), failed on the way (a sample
// file that cannot be read, an image that cannot be written), or stopped
// because whoever asked for it said so.
enum class BILErrorKind
{
    Refused,
    Failed,
    Cancelled
};

// The one error the core throws. what() is the text the user is shown, naming
// the file and the cause; a cancel has none.
class BILError : public std::runtime_error
{
public:
    explicit BILError(const std::string &text, BILErrorKind kind = BILErrorKind::Failed)
        : std::runtime_error(text), errorKind(kind)
    {
    }
    explicit BILError(const char *text, BILErrorKind kind = BILErrorKind::Failed)
        : BILError(std::string(text), kind)
    {
    }
    BILErrorKind kind() const { return errorKind; }

private:
    BILErrorKind errorKind;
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
