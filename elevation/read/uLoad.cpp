#include "elevation/read/uLoad.h"

#include "elevation/grid/uBands.h"
#include "elevation/grid/uGrid.h"
#include "elevation/grid/uPaths.h"
#include "elevation/read/uAsciiGrid.h"
#include "elevation/read/uHeader.h"
#include "elevation/read/uReader.h"
#include "elevation/read/uTiff.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <vector>

namespace {

// Opens the sample file and makes sure it holds the grid's bytes; throws,
// naming the file, when it cannot be opened or is too short.
void openSamples(QFile &file, int64_t width, int64_t height)
{
    const QString path = file.fileName();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw bil::Error(QStringLiteral("Cannot open the sample file \"%1\": %2")
                             .arg(bil::nativePath(path), file.errorString())
                             .toStdString());
    const int64_t needed = width * height * 2;
    if (file.size() < needed)
        throw bil::Error(QStringLiteral("The sample file \"%1\" is too short: %2 x %3 samples need "
                                        "%4 bytes, but it holds %5.")
                             .arg(bil::nativePath(path), QString::number(width),
                                  QString::number(height), QString::number(needed),
                                  QString::number(file.size()))
                             .toStdString());
}

// Reads exactly count samples into target, telling steps of each 4 MB.
void readSamples(QFile &file, int64_t count, int16_t *target, bil::Steps &steps)
{
    constexpr int64_t band = 4 << 20;
    const int64_t needed = count * 2;
    char *bytes = reinterpret_cast<char *>(target);
    int64_t got = 0;
    while (got < needed) {
        const qint64 n = file.read(bytes + got, std::min(needed - got, band));
        if (n <= 0)
            throw bil::Error(
                QStringLiteral("Cannot read the sample file \"%1\": %2 of %3 bytes read (%4)")
                    .arg(bil::nativePath(file.fileName()), QString::number(got),
                         QString::number(needed),
                         n < 0 ? file.errorString() : QStringLiteral("end of file"))
                    .toStdString());
        got += n;
        steps.advance(n / 2);
    }
}

// An SRTM tile is square: 2 n^2 bytes hold n x n samples (1201 at three arc
// seconds, 3601 at one). Any other length is taken for the older tile.
int32_t hgtSide(const QString &path)
{
    const qint64 bytes = QFileInfo(path).size();
    const auto side = int32_t(std::lround(std::sqrt(double(bytes) / 2)));
    return side > 0 && 2 * qint64(side) * side == bytes ? side : 1201;
}

[[noreturn]] void cannotOpen(const QString &path, const QString &why)
{
    throw bil::Error(
        QStringLiteral("Cannot open \"%1\": %2").arg(bil::nativePath(path), why).toStdString());
}

// A folder would only be refused after the layout question, and reading a
// pipe or a device may wait for ever. A file that is missing or unreadable is
// told so first, before a reader takes it for some other fault.
void refuseWhatIsNoGridFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) cannotOpen(path, file.errorString() + u'.');
        return;
    }
    cannotOpen(path, info.isDir() ? QStringLiteral("it is a folder.")
                                  : QStringLiteral("it is not a regular file."));
}

// A file named as a self-describing kind that its reader did not recognise
// is that kind damaged, not a grid of raw samples.
void refuseMisnamed(const QString &path)
{
    if (!QFileInfo::exists(path)) return;
    const QString extension = path.sliced(bil::extensionStart(path)).toLower();
    if (extension == u".tif" || extension == u".tiff")
        cannotOpen(path, QStringLiteral("it is named as a TIFF file, but it is not one."));
    if (extension == u".asc")
        cannotOpen(path, QStringLiteral("it is named as an ASCII grid, but it is not one."));
}

// How the samples of path are read, before where they lie is checked.
std::optional<bil::GridSource> describedSource(const QString &path,
                                               const bil::LoadCallbacks &callbacks)
{
    refuseWhatIsNoGridFile(path);
    for (const auto source : {bil::tiffSource, bil::asciiGridSource})
        if (std::optional<bil::GridSource> grid = source(path)) return grid;
    refuseMisnamed(path);
    bil::Header header = bil::readHeader(path);
    bil::GridLayout &layout = header.layout;
    if (layout.width == 0) {
        const bool hgt = path.sliced(bil::extensionStart(path)).toLower() == u".hgt";
        const int32_t side = hgt ? hgtSide(path) : 0;
        layout = hgt ? bil::GridLayout{true, side, side, bil::heightLowest}
                     : bil::GridLayout{false, 10800, 4800, bil::heightLowest};
        if (!callbacks.askLayout || !callbacks.askLayout(path, layout)) return std::nullopt;
    }
    if (layout.width == -1) return std::nullopt;
    if (std::optional<bil::GridSource> samples = bil::headerSource(path, header)) return samples;
    return rawSource(path, layout, bil::headerGeoReference(path, header));
}

} // namespace

namespace bil {

void checkPlace(const QString &path, const GridSource &source)
{
    if (!source.geo) return;
    const bil::GeoReference &g = *source.geo;
    const auto refuse = [&](const char *what, double value, const QString &why) {
        throw bil::Error(QStringLiteral("\"%1\" gives %2 %3, which places the grid nowhere: %4")
                             .arg(nativePath(path), QString::fromLatin1(what),
                                  QString::number(value, 'g', 12), why)
                             .toStdString());
    };
    // Sizes first: an edge may be reckoned from them. A negative height is a
    // grid whose rows run northwards, as GeoTIFFs may place them.
    if (!(g.cellWidth > 0 && std::isfinite(g.cellWidth)))
        refuse("cells as wide as", g.cellWidth,
               QStringLiteral("a positive finite width is needed."));
    if (!(g.cellHeight != 0 && std::isfinite(g.cellHeight)))
        refuse("cells as high as", g.cellHeight,
               QStringLiteral("a finite height other than 0 is needed."));
    for (const auto &[what, v] :
         {std::pair{"a left edge of", g.left}, std::pair{"a top edge of", g.top}})
        if (!std::isfinite(v)) refuse(what, v, QStringLiteral("a finite number is needed."));
    // Cells so large that the far edges go beyond any number leave every
    // place in the grid, its spacing and its world file, without one.
    const double right = g.left + double(source.width) * g.cellWidth,
                 bottom = g.top - double(source.height) * g.cellHeight;
    for (const auto &[what, v] :
         {std::pair{"a right edge of", right}, std::pair{"a bottom edge of", bottom}})
        if (!std::isfinite(v)) refuse(what, v, QStringLiteral("a finite number is needed."));
    // Cells too small to move a coordinate on from the grid's edge fall on
    // one another, and resampling them leaves cells of no size at all.
    const auto edge = [](double v) { return QString::number(v, 'g', 12); };
    if (!std::isnormal(g.cellWidth) || g.left + g.cellWidth == g.left)
        refuse("cells as wide as", g.cellWidth,
               QStringLiteral("at its left edge of %1 such cells fall on one another.")
                   .arg(edge(g.left)));
    if (!std::isnormal(g.cellHeight) || g.top - g.cellHeight == g.top)
        refuse("cells as high as", g.cellHeight,
               QStringLiteral("at its top edge of %1 such cells fall on one another.")
                   .arg(edge(g.top)));
    if (!g.geographic) return;
    // Cell centres: a tile whose cells' centres lie on its edges reaches half
    // a cell beyond them, the poles' tiles beyond the poles.
    const auto latitudes = QStringLiteral("latitudes lie from -%1 to %1.").arg(maxLatitude);
    const auto longitudes = QStringLiteral("longitudes lie from -%1 to %1.").arg(maxLongitude);
    const double firstRow = g.top - g.cellHeight / 2,
                 lastRow = g.top - (double(source.height) - 0.5) * g.cellHeight;
    const double north = std::max(firstRow, lastRow), south = std::min(firstRow, lastRow);
    const double west = g.left + g.cellWidth / 2,
                 east = g.left + (double(source.width) - 0.5) * g.cellWidth;
    if (north > maxLatitude) refuse("a northernmost latitude of", north, latitudes);
    if (south < -maxLatitude) refuse("a southernmost latitude of", south, latitudes);
    if (west < -maxLongitude) refuse("a westernmost longitude of", west, longitudes);
    if (east > maxLongitude) refuse("an easternmost longitude of", east, longitudes);
}

std::optional<GridSource> findSource(const QString &path, const LoadCallbacks &callbacks)
{
    std::optional<GridSource> source = describedSource(path, callbacks);
    if (source) checkPlace(path, *source);
    return source;
}

void readInto(Grid &grid, const QString &path, const GridSource &source, const CellRegion &wanted,
              Steps &steps, const LoadCallbacks &callbacks)
{
    const int64_t dropped =
        source.read(grid.whole(), grid.real(), wanted, callbacks.threads, steps);
    if (dropped > 0 && callbacks.warn)
        callbacks.warn(QStringLiteral("\"%1\" holds %2 heights that no ground has (infinite, or "
                                      "beyond %3 m either way): they are read as missing.")
                           .arg(nativePath(path), QString::number(dropped),
                                QString::number(absurdHeight, 'f', 0)));
}

Grid gridFor(const GridSource &source, const LoadCallbacks &callbacks)
{
    const auto refuse = [](const QString &text) -> Grid {
        throw bil::Error(text.toStdString(), bil::ErrorKind::Refused);
    };
    const int64_t w = source.width, h = source.height;
    if (w <= 0 || h <= 0) return refuse(QStringLiteral("Width or Height is not correct."));
    const int64_t cap = callbacks.capacity;
    if (w > INT32_MAX || h > INT32_MAX || (cap > 0 && (w > cap || h > cap || w * h > cap)))
        return refuse(QStringLiteral("This file is too big."));
    // Samples staged in the caller's room take no memory of their own.
    int16_t *into =
        source.wholeSamples && w * h <= callbacks.wholeRoom ? callbacks.wholeInto : nullptr;
    const int64_t bytes = into ? 0 : w * h * (source.wholeSamples ? 2 : 4),
                  memory = bil::availableMemory();
    const auto tooLarge = [&] {
        return refuse(QStringLiteral("This grid of %1 x %2 samples needs %3 of memory, more "
                                     "than the %4 that can be had now.")
                          .arg(QString::number(w), QString::number(h), bil::memoryText(bytes),
                               bil::memoryText(memory)));
    };
    if (bytes > memory) return tooLarge();
    try {
        return source.wholeSamples ? bil::Grid::ofWhole(int32_t(w), int32_t(h), source.noData, into)
                                   : bil::Grid::ofReal(int32_t(w), int32_t(h));
    } catch (const std::bad_alloc &) {
        return tooLarge();
    }
}

GridSource rawSource(const QString &path, const GridLayout &layout,
                     std::optional<bil::GeoReference> geo)
{
    bil::GridSource source;
    source.width = layout.width;
    source.height = layout.height;
    source.noData = layout.noData;
    source.bigEndian = layout.bigEndian;
    source.geo = geo;
    source.read = [path, layout](int16_t *whole, float *, const bil::CellRegion &wanted,
                                 int threads, bil::Steps &steps) {
        QFile file(path);
        openSamples(file, layout.width, layout.height);
        // Whole rows: a row's samples lie together in the file.
        int16_t *first = whole + int64_t(wanted.y0) * layout.width;
        const int64_t count = int64_t(wanted.rows()) * layout.width;
        if (!file.seek(int64_t(wanted.y0) * layout.width * 2))
            throw bil::Error(QStringLiteral("Cannot read the sample file \"%1\": %2")
                                 .arg(bil::nativePath(path), file.errorString())
                                 .toStdString());
        readSamples(file, count, first, steps);
        if (!layout.bigEndian) return int64_t(0);
        bil::forEachBand(
            wanted.rows(),
            [&](int jb, int je) {
                int16_t *band = first + int64_t(jb) * layout.width;
                qFromBigEndian<int16_t>(band, int64_t(je - jb) * layout.width, band);
            },
            threads);
        return int64_t(0);
    };
    return source;
}

Grid readGrid(const QString &path, const GridSource &source, const LoadCallbacks &callbacks)
{
    Grid grid = gridFor(source, callbacks);
    const CellRegion all{0, 0, grid.width(), grid.height()};
    const CellRegion wanted = callbacks.wanted ? callbacks.wanted(source).value_or(all) : all;
    Steps steps(callbacks.progress, Doing::Reading, int64_t(wanted.columns()) * wanted.rows());
    steps.on(path);
    readInto(grid, path, source, wanted, steps, callbacks);
    grid.name = path;
    grid.geo = source.geo;
    grid.turned = source.turned;
    grid.bigEndian = source.bigEndian;
    return grid;
}

std::optional<Grid> loadGrid(const QString &path, const LoadCallbacks &callbacks)
{
    std::optional<Grid> grid;
    whileDoing(QStringLiteral("open \"%1\"").arg(nativePath(path)), [&] {
        if (const std::optional<GridSource> source = findSource(path, callbacks))
            grid = readGrid(path, *source, callbacks);
    });
    return grid;
}

} // namespace bil
