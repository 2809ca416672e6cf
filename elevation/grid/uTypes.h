#pragma once

// What every stage of the core shares: the error it throws and the 16-bit
// height range its tables are indexed by.

#include <QString>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

namespace bil {

// How a piece of work ended short: refused before it began (a grid of no use
// or beyond memory, a region without cells), failed on the way (a sample
// file that cannot be read, an image that cannot be written), or stopped
// because whoever asked for it said so.
enum class ErrorKind
{
    Refused,
    Failed,
    Cancelled
};

// The one error the core throws. what() is the text the user is shown, naming
// the file and the cause; a cancel has none.
class Error : public std::runtime_error
{
public:
    explicit Error(const std::string &text, ErrorKind kind = ErrorKind::Failed)
        : std::runtime_error(text), errorKind(kind)
    {
    }
    explicit Error(const char *text, ErrorKind kind = ErrorKind::Failed)
        : Error(std::string(text), kind)
    {
    }
    ErrorKind kind() const { return errorKind; }

private:
    ErrorKind errorKind;
};

// Tables with one entry per 16-bit height are indexed by height + offset.
constexpr int heightLowest = std::numeric_limits<int16_t>::min();
constexpr int heightHighest = std::numeric_limits<int16_t>::max();
constexpr int heightOffset = -heightLowest;
constexpr int heightCount = heightHighest - heightLowest + 1;

// Runs work; running out of memory becomes a bil::Error that says what was
// being done, "Not enough memory to <doing>.", instead of std::bad_alloc.
template <typename Work> void whileDoing(const QString &doing, Work work)
{
    try {
        work();
    } catch (const std::bad_alloc &) {
        throw bil::Error(QStringLiteral("Not enough memory to %1.").arg(doing).toStdString());
    }
}

} // namespace bil
