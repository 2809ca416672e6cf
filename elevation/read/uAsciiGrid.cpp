/*
 * Recognises an ASCII grid by a header keyword in its first bytes, then reads the keyword and
 * value pairs that head it. From these it works out the grid's size and, when both a cell size and
 * a lower left point are given, its georeference. The returned read callback reopens the file,
 * skips as many words as the header held and parses each later word into a float sample, advancing
 * steps once per row. Both passes split words with forEachWord, so the header's word count lines
 * up with the values.
 */
#include "elevation/read/uAsciiGrid.h"

#include "elevation/grid/uPaths.h"
#include "elevation/grid/uText.h"
#include "elevation/read/uHeader.h"
#include "elevation/read/uReader.h"

#include <QFile>
#include <QHash>

namespace bil {
namespace {

// No number a grid holds needs more characters than this; a longer word is
// refused rather than kept.
constexpr qsizetype maxWordLength = 64;

const QByteArrayList headerKeys = {"NCOLS",     "NROWS",       "XLLCORNER", "XLLCENTER",
                                   "YLLCORNER", "YLLCENTER",   "CELLSIZE",  "DX",
                                   "DY",        "NODATA_VALUE"};

// Names the file and the line in the error it throws.
[[noreturn]] void refuse(const QString &path, qint64 line, const QString &what)
{
    throw bil::Error(QStringLiteral("The ASCII grid \"%1\" cannot be read: line %2 %3")
                         .arg(nativePath(path), QString::number(line), what)
                         .toStdString());
}

// Hands each blank-separated word of the file to word(text, line) until it
// returns false; a word is cut at maxWordLength + 1 characters.
template <typename Word> void forEachWord(QFile &file, Word word)
{
    char buffer[65536];
    // pending carries a word across reads of the buffer, as a word may straddle two reads.
    QByteArray pending;
    qint64 line = 1, got;
    while ((got = file.read(buffer, sizeof buffer)) > 0) {
        for (qint64 i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c > 32) {
                // Keeping one character more than maxWordLength lets the reader of values tell a
                // word that was too long from one that fits.
                if (pending.size() <= maxWordLength) pending.append(c);
                continue;
            }
            if (!pending.isEmpty()) {
                if (!word(QByteArrayView(pending), line)) return;
                pending.clear();
            }
            // The line is counted only after the word before the newline has been handed over, so
            // that word reports its own line.
            if (c == '\n') ++line;
        }
    }
    if (got < 0)
        throw bil::Error(QStringLiteral("Cannot read \"%1\": %2")
                             .arg(nativePath(file.fileName()), file.errorString())
                             .toStdString());
    // The file's last word, when no blank follows it.
    if (!pending.isEmpty()) word(QByteArrayView(pending), line);
}

struct AsciiHeader
{
    QHash<QByteArray, double> values;
    qint64 words = 0; // the header's words, skipped before the values
    qint64 line = 1;  // where the values start
};

// The keywords and their values up to the first word that is no keyword.
AsciiHeader readAsciiHeader(QFile &file, const QString &path)
{
    AsciiHeader header;
    QByteArray key;
    forEachWord(file, [&](QByteArrayView word, qint64 line) {
        // Words alternate: a keyword, then its value.
        if (key.isEmpty()) {
            const QByteArray upper = word.toByteArray().toUpper();
            if (!headerKeys.contains(upper)) {
                // The first word that is no keyword starts the values; if the file ends first,
                // line stays 1.
                header.line = line;
                return false;
            }
            key = upper;
        } else {
            const std::optional<double> v = parseNumber(word);
            if (!v)
                refuse(path, line,
                       QStringLiteral("gives %1 no number.").arg(QString::fromLatin1(key)));
            header.values[key] = *v;
            key.clear();
        }
        header.words++;
        return true;
    });
    return header;
}

} // namespace

std::optional<GridSource> asciiGridSource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // An ASCII grid starts with one of its keywords, in any letter case.
    const QByteArray start = file.read(32).trimmed().toUpper();
    if (!std::any_of(headerKeys.begin(), headerKeys.end(), [&](const QByteArray &key) {
            // The keyword must be followed by a blank within the 32 bytes read, so "NCOLSX" is
            // refused; leading blanks are trimmed away first.
            return start.startsWith(key) && start.size() > key.size() && start[key.size()] <= ' ';
        }))
        return std::nullopt;
    file.seek(0);
    const AsciiHeader header = readAsciiHeader(file, path);
    // Sizes beyond the capacity are the open routine's to refuse.
    const auto whole = [&](const char *key) -> int64_t {
        // A key that is absent counts as 0.
        const double v = header.values.value(key, 0);
        // A value such as 100.5 or -3 is refused.
        if (v != std::trunc(v) || v < 0 || v > 1e12)
            throw bil::Error(
                QStringLiteral("The ASCII grid \"%1\" gives %2 %3, which is no size "
                               "of a grid.")
                    .arg(nativePath(path), QString::fromLatin1(key), QString::number(v))
                    .toStdString());
        return int64_t(v);
    };

    GridSource source;
    source.width = whole("NCOLS");
    source.height = whole("NROWS");
    const auto &v = header.values;
    // CELLSIZE, where given, sets both dx and dy ahead of DX and DY.
    const double dx = v.value("CELLSIZE", v.value("DX", 0)),
                 dy = v.value("CELLSIZE", v.value("DY", 0));
    const bool corner = v.contains("XLLCORNER") && v.contains("YLLCORNER");
    const bool centre = v.contains("XLLCENTER") && v.contains("YLLCENTER");
    const bool sized = v.contains("CELLSIZE") || (v.contains("DX") && v.contains("DY"));
    if (sized && (corner || centre)) {
        // A centre lies half a cell inside the corner.
        const double left = corner ? v["XLLCORNER"] : v["XLLCENTER"] - dx / 2;
        const double bottom = corner ? v["YLLCORNER"] : v["YLLCENTER"] - dy / 2;
        // The top edge lies height cells above the bottom; for example YLLCORNER 0 with 100 rows
        // of dy 30 gives 3000.
        source.geo = bil::GeoReference{left, bottom + double(source.height) * dy, dx, dy,
                                       geographicProjection(path)};
    }
    const std::optional<double> noData =
        v.contains("NODATA_VALUE") ? std::optional(v["NODATA_VALUE"]) : std::nullopt;
    source.wholeSamples = false;
    // The callback fills only the float buffer; it ignores the region and reads every value of the
    // file.
    source.read = [path, header, noData, width = source.width, height = source.height](
                      int16_t *, float *out, const CellRegion &, int, Steps &steps) {
        QFile values(path);
        if (!values.open(QIODevice::ReadOnly))
            throw bil::Error(QStringLiteral("Cannot open \"%1\": %2")
                                 .arg(nativePath(path), values.errorString())
                                 .toStdString());
        const int64_t count = width * height;
        int64_t skip = header.words, n = 0, dropped = 0;
        qint64 lastLine = header.line;
        forEachWord(values, [&](QByteArrayView word, qint64 line) {
            lastLine = line;
            if (skip > 0) {
                --skip;
                return true;
            }
            const std::optional<double> h =
                word.size() <= maxWordLength ? parseNumber(word) : std::nullopt;
            if (!h)
                refuse(path, line,
                       QStringLiteral("holds \"%1\", which is not a number.")
                           .arg(QString::fromLatin1(
                               word.first(std::min(word.size(), maxWordLength)))));
            // Only a value exactly equal to NODATA_VALUE counts as missing; realFrom adds to
            // dropped.
            out[n] = noData && *h == *noData ? missingReal : realFrom(*h, dropped);
            if (++n % width == 0) steps.advance(width);
            // Reading stops after count values, so any words after them are never read.
            return n < count;
        });
        // Fewer values than width x height are refused, naming the line the last word was on.
        if (n < count)
            refuse(path, lastLine,
                   QStringLiteral("ends the values: %1 x %2 cells need %3, the file holds %4.")
                       .arg(QString::number(width), QString::number(height), QString::number(count),
                            QString::number(n)));
        return dropped;
    };
    return source;
}

} // namespace bil
