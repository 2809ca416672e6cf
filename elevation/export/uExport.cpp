#include "elevation/export/uExport.h"

#include "elevation/encode/uImageWriter.h"
#include "elevation/export/uFileSet.h"
#include "elevation/export/uSidecar.h"
#include "elevation/grid/uPaths.h"
#include "elevation/grid/uText.h"
#include "elevation/process/uFill.h"
#include "elevation/process/uReproject.h"
#include "elevation/process/uResample.h"
#include "elevation/process/uSharedWholeRows.h"
#include "elevation/process/uSmooth.h"
#include "elevation/render/uReliefMaps.h"
#include "elevation/render/uRender.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <unordered_map>

namespace {

using Region = bil::CellRegion;

// Writes the smoothed whole metres of rows first .. first + count - 1 of a
// region, one row after the other.
using WholeRows = std::function<void(int first, int count, int16_t *out)>;

// The range of the unrounded means of 16-bit samples, gathered from the
// bands of whole metres as they are smoothed, from several threads.
class RangeScan
{
public:
    void take(const bil::MeanRange &band)
    {
        const std::lock_guard lock(joining);
        means.join(band);
    }
    // Where no cell has a mean, an empty range, as exactRange gives it.
    bil::HeightRange range() const
    {
        return means.lowest <= means.highest ? bil::HeightRange{means.lowest, means.highest}
                                             : bil::HeightRange{};
    }

private:
    std::mutex joining;
    bil::MeanRange means;
};

// Where an export's pixels come from: the heights as read, smoothed band by
// band as the encoders ask for rows, or, for the window, the whole metres it
// holds smoothed already.
struct Source
{
    bil::HeightsView heights;
    int radius;
    const int16_t *smoothed = nullptr; // the whole grid's, row by row

    // Whether a RangeScan can gather the range while whole metres are smoothed.
    bool scans() const { return !smoothed && heights.whole; }

    // The region's rows, scanned on the way where scan is given (as scans() allows).
    WholeRows whole(const Region &r, RangeScan *scan = nullptr) const
    {
        if (smoothed)
            return [r, smoothed = smoothed, width = heights.width](int first, int count,
                                                                   int16_t *out) {
                for (int j = 0; j < count; ++j)
                    std::copy_n(smoothed + int64_t(r.y0 + first + j) * width + r.x0, r.columns(),
                                out + int64_t(j) * r.columns());
            };
        return [heights = heights, radius = radius, r, scan](int first, int count, int16_t *out) {
            bil::MeanRange means;
            bil::smoothWhole(heights, radius, {r.x0, r.y0 + first, r.x1, r.y0 + first + count}, out,
                             r.columns(), 1, scan ? &means : nullptr);
            if (scan) scan->take(means);
        };
    }
};

// Bands of this many rows where an export reads its rows without an encoder.
constexpr int kScanRows = 64;

} // namespace

namespace bil {

bil::HeightRange exactRange(const bil::HeightsView &heights, int radius, const Region &r,
                            int threads)
{
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    std::mutex joining;
    bil::exactMeans(
        heights, radius, r,
        [&](int, const double *means) {
            double lo = lowest, hi = highest;
            for (int i = 0; i < r.columns(); ++i)
                if (!std::isnan(means[i])) {
                    lo = std::min(lo, means[i]);
                    hi = std::max(hi, means[i]);
                }
            const std::lock_guard lock(joining);
            lowest = std::min(lowest, lo);
            highest = std::max(highest, hi);
        },
        threads);
    return lowest <= highest ? bil::HeightRange{lowest, highest} : bil::HeightRange{};
}

} // namespace bil

namespace {

// The range of the region's heights at radius: the lowest and highest
// smoothed whole metre (a window without a valid sample counts as 0), or
// with exact the lowest and highest unrounded mean of the cells that have one.
bil::HeightRange regionRange(const Source &source, const Region &r, bool exact, int threads)
{
    if (!exact) return bil::smoothedWholeRange(source.heights, source.radius, r, threads);
    if (!source.scans()) return exactRange(source.heights, source.radius, r, threads);
    RangeScan scan;
    const WholeRows rows = source.whole(r, &scan);
    bil::shareTasks((r.rows() + kScanRows - 1) / kScanRows,
                    [&](const auto &next) {
                        std::vector<int16_t> band(size_t(r.columns()) * kScanRows);
                        for (int b; (b = next()) >= 0;)
                            rows(b * kScanRows, std::min(kScanRows, r.rows() - b * kScanRows),
                                 band.data());
                    },
                    threads);
    return scan.range();
}

// Rows of the region's smoothed whole metres looked up in lut.
template <typename Pixel>
std::function<void(int, int, void *)> rowsThrough(std::vector<Pixel> lut, WholeRows whole,
                                                  int columns)
{
    return
        [lut = std::move(lut), whole = std::move(whole), columns](int first, int count, void *out) {
            thread_local std::vector<int16_t> band;
            band.resize(size_t(columns) * size_t(count));
            whole(first, count, band.data());
            bil::renderRow(lut, band.data(), int(band.size()), static_cast<Pixel *>(out));
        };
}

bil::Image indexedImage(std::vector<TAlphaColor> palette, std::vector<uint8_t> indices,
                        WholeRows whole, const Region &r)
{
    bil::Image image;
    image.width = r.columns();
    image.height = r.rows();
    image.palette = std::move(palette);
    image.rows = rowsThrough(std::move(indices), std::move(whole), r.columns());
    return image;
}

// The texture as palette indices when the colour table has at most 256
// colours (a third of the bytes to compress), else as colours.
bil::Image textureImage(WholeRows whole, const Region &r,
                        const std::shared_ptr<const bil::ColorLut> &table)
{
    const bil::ColorLut colors = table ? *table : bil::ColorLut(bil::heightCount, 0);
    std::unordered_map<TAlphaColor, uint8_t> index;
    std::vector<TAlphaColor> palette;
    std::vector<uint8_t> indices(colors.size());
    for (size_t h = 0; h < colors.size() && palette.size() <= 256; ++h) {
        const auto [it, added] = index.try_emplace(colors[h], uint8_t(palette.size()));
        if (added) palette.push_back(colors[h]);
        indices[h] = it->second;
    }
    if (palette.size() <= 256)
        return indexedImage(std::move(palette), std::move(indices), std::move(whole), r);

    bil::Image image;
    image.width = r.columns();
    image.height = r.rows();
    image.opaque =
        std::all_of(colors.begin(), colors.end(), [](TAlphaColor c) { return c >> 24 == 0xFF; });
    image.rows = rowsThrough(colors, std::move(whole), r.columns());
    return image;
}

// Where the grey levels stand in metres, for whoever reads the heightmap.
std::vector<std::pair<QByteArray, QByteArray>> heightText(const bil::HeightRange &range)
{
    return {{"relieva:min-height", bil::heightText(range.lowest).toLatin1()},
            {"relieva:max-height", bil::heightText(range.highest).toLatin1()}};
}

// Palette entry g is grey g.
std::vector<TAlphaColor> greyPalette()
{
    std::vector<TAlphaColor> greys(256);
    for (int g = 0; g < 256; ++g)
        greys[size_t(g)] = MakeColor(g, g, g);
    return greys;
}

// The heightmap as grey levels of the smoothed whole metres.
bil::Image heightmapImage(WholeRows whole, const Region &r, const bil::HeightRange &range)
{
    std::vector<uint8_t> levels(bil::heightCount);
    for (int h = bil::heightLowest; h <= bil::heightHighest; ++h)
        levels[size_t(h + bil::heightOffset)] =
            uint8_t(bil::greyLevel(h, range.lowest, range.highest, 255));
    bil::Image image = indexedImage(greyPalette(), std::move(levels), std::move(whole), r);
    image.text = heightText(range);
    return image;
}

// The maps as a sidecar lists them: their file names and what their channels hold.
std::vector<std::pair<QString, QString>> listed(const std::vector<bil::MapFile> &maps)
{
    std::vector<std::pair<QString, QString>> list;
    for (const bil::MapFile &map : maps)
        list.push_back({QFileInfo(map.path).fileName(), map.holds});
    return list;
}

// A map of the region's relief: grey levels, or the normals' colours.
bil::Image reliefImage(bil::ReliefMap map, const bil::MapChoices &choices, const Source &source,
                       const Region &r, const std::optional<bil::GeoReference> &geo)
{
    bil::Image image;
    image.width = r.columns();
    image.height = r.rows();
    if (map != bil::ReliefMap::Normals) image.palette = greyPalette();
    image.rows = [map, choices, source, r, geo](int first, int count, void *out) {
        bil::reliefRows(map, choices, source.heights, source.radius, r, geo, first, count, out);
    };
    return image;
}

// Rows of the region's unrounded means at radius, each row of means turned
// into pixels by pixels(means, count, out), which sees NaN where a window has
// no valid sample.
template <typename Pixel, typename ToPixels>
std::function<void(int, int, void *)> meansThrough(const bil::HeightsView &heights, int radius,
                                                   const Region &r, ToPixels pixels)
{
    return [heights, radius, r, pixels](int first, int count, void *out) {
        const size_t width = size_t(r.columns());
        const int top = r.y0 + first;
        bil::exactMeans(
            heights, radius, {r.x0, top, r.x1, top + count},
            [&](int y, const double *means) {
                pixels(means, width, static_cast<Pixel *>(out) + size_t(y - top) * width);
            },
            1);
    };
}

// The heights as read, smoothed without rounding, in metres; NaN where a
// cell has no valid sample in its window. placed: where its upper-left cell lies.
bil::Image heightsImage(const bil::HeightsView &heights, int radius, const Region &r,
                        const std::optional<bil::GeoReference> &placed)
{
    bil::Image image;
    image.width = r.columns();
    image.height = r.rows();
    image.real = true;
    image.placedAt = placed;
    image.rows =
        meansThrough<float>(heights, radius, r, [](const double *means, size_t n, float *out) {
            std::copy_n(means, n, out);
        });
    return image;
}

// The heightmap as 16-bit grey levels of the heights as read, smoothed
// without rounding; a cell with no valid sample in its window is black.
bil::Image heightmap16Image(const bil::HeightsView &heights, int radius, const Region &r,
                            const bil::HeightRange &range)
{
    bil::Image image;
    image.width = r.columns();
    image.height = r.rows();
    image.grey16 = true;
    image.text = heightText(range);
    // greyLevel's rule, written without branches so that it vectorises.
    image.rows = meansThrough<uint16_t>(
        heights, radius, r, [range](const double *means, size_t n, uint16_t *out) {
            const double lowest = range.lowest, span = range.highest - range.lowest;
            if (span == 0) {
                std::fill_n(out, n, uint16_t(0));
                return;
            }
            for (size_t i = 0; i < n; ++i) {
                double v = (means[i] - lowest) / span * 65535;
                v = v == v ? std::min(std::max(v, 0.0), 65535.0) : 0.0; // NaN: black
                out[i] = uint16_t(int32_t(bil::roundHalfEven(v)));
            }
        });
    return image;
}

// A world file places an image in the grid's coordinates: the cell size,
// no rotation, and the centre of the upper-left pixel.
QByteArray worldFile(const bil::GeoReference &geo, const Region &r)
{
    const double lines[] = {geo.cellWidth,
                            0,
                            0,
                            -geo.cellHeight,
                            geo.left + (r.x0 + 0.5) * geo.cellWidth,
                            geo.top - (r.y0 + 0.5) * geo.cellHeight};
    QByteArray text;
    for (double v : lines) {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        text.append(digits, end - digits).append('\n');
    }
    return text;
}

// image, its rows counted in steps as they are encoded.
bil::Image counted(const bil::Image &image, bil::Steps &steps)
{
    bil::Image rows = image;
    rows.rows = [&image, &steps](int first, int count, void *pixels) {
        image.rows(first, count, pixels);
        steps.advance(count);
    };
    return rows;
}

// Adds the world file of the image at path, placed by a georeference. A
// world file left from an earlier export would place the new image wrongly,
// so without a new one it goes.
void placeImage(bil::FileSet &files, const QString &path, const bil::GeoReference *placedBy,
                const Region &region)
{
    const QString world = bil::worldFileName(path);
    if (placedBy)
        files.write(world, worldFile(*placedBy, region));
    else
        files.remove(world);
}

// An image of an export and where it goes.
struct ImageFile
{
    bil::ImageType type;
    bil::Image image;
    QString path;
    const bil::GeoReference *placedBy; // for its world file, where it has one
};

// Encodes the image into its file, with its world file.
void addImage(bil::FileSet &files, const ImageFile &file, const Region &region, int threads,
              bil::Steps &steps)
{
    steps.on(file.path);
    const bil::Image image = counted(file.image, steps);
    files.write(file.path, [&](QIODevice &out) {
        bil::writeImage(file.type, image, out, file.path, threads);
    });
    placeImage(files, file.path, file.placedBy, region);
}

// Encodes the texture and the 8-bit heightmap of a region at once, each
// from its reader of one smoothing of its whole metres, on half the threads
// each (the heightmap, slower to compress, gets an odd one), with their
// world files. The texture's name is told for the first half of their rows,
// the heightmap's for the second.
void addTogether(bil::FileSet &files, const Source &source, const Region &region,
                 const std::function<ImageFile(WholeRows)> &texture,
                 const std::function<ImageFile(WholeRows)> &heightmap, int threads,
                 bil::Steps &steps)
{
    // About 4 MB of rows may wait for the writer behind.
    bil::SharedWholeRows shared(
        source.heights, source.radius, region,
        int(std::max<int64_t>(64, (4 << 20) / (2 * int64_t(region.columns())))));
    const auto reader = [&shared](int k) -> WholeRows {
        return
            [&shared, k](int first, int count, int16_t *out) { shared.rows(k, first, count, out); };
    };
    const ImageFile images[] = {texture(reader(0)), heightmap(reader(1))};
    steps.on(images[0].path);
    steps.onAfter(region.rows(), images[1].path);
    files.write(images[0].path, [&](QIODevice &first) {
        files.write(images[1].path, [&](QIODevice &second) {
            QIODevice *const outs[] = {&first, &second};
            bil::runAtOnce(2, [&](int k) {
                const ImageFile &file = images[k];
                try {
                    bil::writeImage(file.type, counted(file.image, steps), *outs[k], file.path,
                                    std::max(1, k == 0 ? threads / 2 : threads - threads / 2));
                } catch (...) {
                    shared.leave(k);
                    throw;
                }
                shared.leave(k);
            });
        });
    });
    for (const ImageFile &file : images)
        placeImage(files, file.path, file.placedBy, region);
}

// The image type of fileName, after checking that options can be written.
bil::ImageType checkedType(const QString &fileName, const bil::ExportOptions &options)
{
    const bil::ImageType type =
        bil::imageTypeOf(fileName.sliced(bil::extensionStart(fileName)), fileName);
    const int bits = options.heightmapBits;
    const bool stored = type == bil::ImageType::Png   ? bits == 8 || bits == 16
                        : type == bil::ImageType::Bmp ? bits == 8
                        : type == bil::ImageType::R16 ? bits == 16
                                                      : bits == 32;
    if (!stored)
        throw bil::Error(QStringLiteral("Cannot write \"%1\": heightmaps are 8-bit, or 16-bit PNG "
                                        "or .r16, or float .exr or .tif.")
                             .arg(bil::nativePath(fileName))
                             .toStdString());
    if (options.range && options.range->lowest > options.range->highest)
        throw bil::Error(QStringLiteral("The height range %1 to %2 is empty.")
                             .arg(bil::heightText(options.range->lowest),
                                  bil::heightText(options.range->highest))
                             .toStdString());
    return type;
}

// One pair of images of an export: the whole region, or one tile of it.
struct Part
{
    bil::ExportNames names;
    Region region;
};

// Writes the texture and heightmap of each part with their world files and
// the sidecar as asked, and gives the heights mapped to black and white:
// range where given, else the region's own. An 8-bit heightmap's range is
// found first, and each part's two images are written at once from one
// smoothing; the other heightmaps' textures go first, and scan the range on
// their way where they can.
bil::HeightRange writeParts(bil::FileSet &files, const Source &source,
                            const std::optional<bil::GeoReference> &geo, bil::ImageType type,
                            const Region &region, const std::vector<Part> &parts,
                            const bil::ExportOptions &options,
                            std::optional<bil::HeightRange> range, int threads)
{
    const int bits = options.heightmapBits;
    const bool together = bits == 8 && !source.smoothed;
    if (!range && bits == 8)
        range = bil::smoothedWholeRange(source.heights, source.radius, region, threads);
    RangeScan scan;
    RangeScan *scanning = !range && source.scans() ? &scan : nullptr;
    if (!range && !scanning) range = exactRange(source.heights, source.radius, region, threads);
    // Beside a heightmap that is no picture, which no world file places, the
    // texture is a PNG.
    const bool raw =
        type == bil::ImageType::R16 || type == bil::ImageType::Exr || type == bil::ImageType::Tif32;
    const bil::GeoReference *placedBy = options.worldFiles && geo ? &*geo : nullptr;
    // Each part's rows are written once in each of its images.
    int64_t rows = 0;
    for (const Part &part : parts)
        rows += int64_t(bil::writtenImages(part.names, options.maps).size()) * part.region.rows();
    bil::Steps steps(options.progress, bil::Doing::Writing, rows);
    const auto textureFile = [&](const Part &part, WholeRows whole) {
        return ImageFile{raw ? bil::ImageType::Png : type,
                         textureImage(std::move(whole), part.region, options.colors),
                         part.names.texture, placedBy};
    };
    if (!together) {
        for (const Part &part : parts)
            addImage(files, textureFile(part, source.whole(part.region, scanning)), part.region,
                     threads, steps);
        if (scanning) range = scan.range();
    }

    for (const Part &part : parts) {
        const Region &r = part.region;
        // Where the part's upper-left cell lies.
        std::optional<bil::GeoReference> placed = geo;
        if (placed) {
            placed->left += r.x0 * placed->cellWidth;
            placed->top -= r.y0 * placed->cellHeight;
        }
        const bil::ExportNames &names = part.names;
        const QString &heightmap = names.heightmap;
        const auto heightmapFile = [&](WholeRows whole) {
            return ImageFile{type,
                             bits == 32 ? heightsImage(source.heights, source.radius, r, placed)
                             : bits == 16
                                 ? heightmap16Image(source.heights, source.radius, r, *range)
                                 : heightmapImage(std::move(whole), r, *range),
                             heightmap, raw ? nullptr : placedBy};
        };
        if (together)
            addTogether(
                files, source, r,
                [&](WholeRows whole) { return textureFile(part, std::move(whole)); }, heightmapFile,
                threads, steps);
        else
            addImage(files, heightmapFile(source.whole(r)), r, threads, steps);
        const std::vector<bil::MapFile> maps = bil::mapFiles(names, options.maps);
        for (const bil::MapFile &map : maps)
            addImage(files,
                     ImageFile{raw ? bil::ImageType::Png : type,
                               reliefImage(map.map, options.maps, source, r, geo), map.path,
                               placedBy},
                     r, threads, steps);
        const QString sidecar = bil::sidecarName(heightmap);
        if (options.sidecar)
            files.write(sidecar,
                        bil::sidecarJson({r.columns(), r.rows(), placed, *range,
                                          bits == 32   ? 0
                                          : bits == 16 ? 65535
                                                       : 255,
                                          QFileInfo(heightmap).fileName(),
                                          QFileInfo(names.texture).fileName(), listed(maps)}));
        else
            files.remove(sidecar); // it would describe another heightmap
    }
    return *range;
}

// Throws, naming sizes that would do, unless samples less one divide into parts.
void checkTiles(const QString &fileName, int columns, int rows, int across, int down)
{
    if ((columns - 1) % across == 0 && (rows - 1) % down == 0) return;
    const auto near = [](int samples, int parts) {
        const int below = 1 + (samples - 1) / parts * parts;
        return QString::number(std::max(below, 1 + parts)) + QStringLiteral(" or ") +
               QString::number(below + parts);
    };
    throw bil::Error(QStringLiteral("Cannot write \"%1\" in %2 x %3 tiles that share their edges: "
                                    "%4 x %5 samples less one do not divide into them; %6 columns "
                                    "and %7 rows would.")
                         .arg(bil::nativePath(fileName), QString::number(across),
                              QString::number(down), QString::number(columns),
                              QString::number(rows), near(columns, across), near(rows, down))
                         .toStdString());
}

// The part of region of about columns x rows cells about its centre, at
// least one cell and at most the region each way.
Region centredPart(const Region &region, double columns, double rows)
{
    const auto part = [](int first, int count, double wanted) {
        const int n = std::clamp(int(std::lround(wanted)), 1, count);
        const int start = first + (count - n) / 2;
        return std::pair{start, start + n};
    };
    const auto [x0, x1] = part(region.x0, region.columns(), columns);
    const auto [y0, y1] = part(region.y0, region.rows(), rows);
    return {x0, y0, x1, y1};
}

// Throws, naming the memory, when the grids a resampled, reprojected or
// filled export holds at once are more than can be had now.
void checkMemory(const QString &fileName, const bil::ExportPlan &plan, int gridWidth,
                 int gridHeight, const bil::ExportOptions &options)
{
    const bool resampled = plan.utm.epsg != 0 || plan.width != plan.region.columns() ||
                           plan.height != plan.region.rows();
    const bool settled = options.fillVoids > 0 || options.noMissing;
    if (!resampled && !settled) return;
    // Floats: the filled copy of the grid, the region smoothed, the output,
    // and the resampler's rows widened between its two passes.
    const int64_t cells = (settled ? int64_t(gridWidth) * gridHeight : 0) +
                          (resampled ? int64_t(plan.region.columns()) * plan.region.rows() +
                                           int64_t(plan.width) * plan.height +
                                           int64_t(plan.width) * plan.region.rows()
                                     : 0);
    const int64_t bytes = cells * int64_t(sizeof(float)), memory = bil::availableMemory();
    if (bytes <= memory) return;
    throw bil::Error(QStringLiteral("Cannot write \"%1\": %2 x %3 samples need %4 of memory, more "
                                    "than the %5 that can be had now.")
                         .arg(bil::nativePath(fileName), QString::number(plan.width),
                              QString::number(plan.height), bil::memoryText(bytes),
                              bil::memoryText(memory))
                         .toStdString());
}

bil::ExportReport reportOf(const bil::ExportPlan &plan)
{
    bil::ExportReport report;
    report.x0 = plan.region.x0;
    report.y0 = plan.region.y0;
    report.x1 = plan.region.x1;
    report.y1 = plan.region.y1;
    report.width = plan.width;
    report.height = plan.height;
    report.utmEpsg = plan.utm.epsg;
    report.cellX = plan.cellX;
    report.cellY = plan.cellY;
    report.cellUnits = plan.cellUnits;
    return report;
}

// How many cells of region have no height.
int64_t missingCells(const bil::HeightsView &heights, const Region &r, int threads)
{
    std::atomic<int64_t> count{0};
    bil::forEachBand(
        r.rows(),
        [&](int jb, int je) {
            int64_t n = 0;
            for (int j = r.y0 + jb; j < r.y0 + je; ++j) {
                const size_t row = size_t(j) * size_t(heights.width);
                if (heights.real)
                    n += std::count_if(heights.real + row + r.x0, heights.real + row + r.x1,
                                       [](float v) { return std::isnan(v); });
                else
                    n += std::count(heights.whole + row + r.x0, heights.whole + row + r.x1,
                                    int16_t(heights.noData));
            }
            count += n;
        },
        threads);
    return count;
}

// Gives every cell of grid (a grid of floats) without a height the lowest
// valid height of region, and tells how many of region's it gave one; none
// where region has no valid height at all.
int64_t lowerMissing(bil::Grid &grid, const Region &r, int threads)
{
    float lowest = std::numeric_limits<float>::infinity();
    const size_t w = size_t(grid.width());
    for (int j = r.y0; j < r.y1; ++j)
        for (const float *v = grid.real() + size_t(j) * w + r.x0, *end = v + r.columns(); v < end;
             ++v)
            if (*v < lowest) lowest = *v; // NaN never is
    if (!std::isfinite(lowest)) return 0;
    const int64_t lowered = missingCells(grid.view(), r, threads);
    bil::forEachBand(
        grid.height(),
        [&](int jb, int je) {
            std::replace_if(
                grid.real() + size_t(jb) * w, grid.real() + size_t(je) * w,
                [](float v) { return std::isnan(v); }, lowest);
        },
        threads);
    return lowered;
}

// The parts an export writes: the region, or its tiles across x down,
// named as bil::tileName gives them. Neighbours share their edge row and
// column, so that they meet without a seam: Unreal's and Unity's tiled
// terrains both repeat the edge vertices.
std::vector<Part> partsOf(const QString &fileName, const Region &region,
                          const bil::ExportOptions &options)
{
    const bil::ExportNames names = bil::exportFileNames(fileName);
    const int across = std::max(options.tilesAcross, 1), down = std::max(options.tilesDown, 1);
    if (across * down == 1) return {{names, region}};
    const int stepX = (region.columns() - 1) / across, stepY = (region.rows() - 1) / down;
    std::vector<Part> parts;
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c)
            parts.push_back(
                {{bil::tileName(names.texture, c, r, down, options.unityTiles),
                  bil::tileName(names.heightmap, c, r, down, options.unityTiles),
                  bil::tileName(names.hillshade, c, r, down, options.unityTiles),
                  bil::tileName(names.slope, c, r, down, options.unityTiles),
                  bil::tileName(names.normals, c, r, down, options.unityTiles)},
                 {region.x0 + c * stepX, region.y0 + r * stepY, region.x0 + c * stepX + stepX + 1,
                  region.y0 + r * stepY + stepY + 1}});
    return parts;
}

// Has files take away, in the same commit, what an earlier save to fileName
// left that parts do not write: other tiles, a heightmap of another type, and
// their world files and sidecars. Only names this export itself gives to
// fileName's stem are taken, and only of saves with the same texture type:
// "a.bmp" and "a.png" are saves of their own, "a.png" and "a.exr" are not.
void removeLeftovers(bil::FileSet &files, const QString &fileName, const std::vector<Part> &parts,
                     const bil::MapChoices &maps)
{
    // In lower case: a folder that ignores case holds the new file under the old name.
    std::set<QString> written;
    for (const Part &part : parts)
        for (const QString &image : bil::writtenImages(part.names, maps))
            for (const QString &name :
                 {image, bil::worldFileName(image), bil::sidecarName(part.names.heightmap)})
                written.insert(name.toLower());
    const qsizetype start = bil::fileNameStart(fileName);
    const QString folder = fileName.left(start);
    const QString stem = fileName.sliced(start, bil::extensionStart(fileName) - start) + u'.';
    const bool bmp = parts.front().names.texture.endsWith(u".bmp", Qt::CaseInsensitive);
    const QString pngHeights = QStringLiteral("png|r16|exr|tif"),
                  bmpHeights = QStringLiteral("bmp");
    // After the stem, as bil::exportFileNames, bil::tileName, bil::worldFileName
    // and bil::sidecarName give them; an image keeps its extension's case.
    static const QString number = QStringLiteral(R"((?:0|[1-9]\d*))");
    static const QString tile = QStringLiteral(R"((?:_x%1_y%1|_%1_%1)?)").arg(number);
    const QRegularExpression ours(
        QStringLiteral(
            R"(^-(?:(?:tx|hs|sl|nm)%1\.(?i:%2)|ht%1\.(?i:%3)|(?:tx|ht|hs|sl|nm)%1\.%4|ht%1\.json)$)")
            .arg(tile, bmp ? QStringLiteral("bmp") : QStringLiteral("png"),
                 bmp ? bmpHeights : pngHeights,
                 bmp ? QStringLiteral("bpw") : QStringLiteral("pgw")));
    const QStringList names = QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
                                  .entryList(QDir::Files | QDir::Hidden | QDir::System);
    std::set<QString> present;
    for (const QString &name : names)
        present.insert(name.toLower());
    for (const QString &name : names) {
        if (!name.startsWith(stem) ||
            !ours.match(QStringView(name).sliced(stem.size())).hasMatch() ||
            written.contains((folder + name).toLower()))
            continue;
        // A sidecar stays with a heightmap of the other texture type's save.
        const QString base = name.endsWith(u".json") ? name.chopped(5).toLower() : QString();
        const QStringList others = (bmp ? pngHeights : bmpHeights).split(u'|');
        if (!base.isEmpty() && std::any_of(others.begin(), others.end(), [&](const QString &ext) {
                return present.contains(base + u'.' + ext);
            }))
            continue;
        files.remove(folder + name);
    }
}

} // namespace

namespace bil {

void checkRegion(const Region &r, int width, int height)
{
    if (r.x0 < 0 || r.y0 < 0 || r.x1 > width || r.y1 > height || r.x0 > r.x1 || r.y0 > r.y1)
        throw bil::Error(QStringLiteral("The region %1, %2 - %3, %4 lies outside the %5 x %6 grid.")
                             .arg(QString::number(r.x0), QString::number(r.y0),
                                  QString::number(r.x1), QString::number(r.y1),
                                  QString::number(width), QString::number(height))
                             .toStdString());
}

} // namespace bil

namespace {

// Throws when region is not a part of a width x height grid with cells in it.
void checkCells(const Region &region, int width, int height)
{
    bil::checkRegion(region, width, height);
    if (region.columns() == 0 || region.rows() == 0)
        throw bil::Error(bil::EmptyRegion, bil::ErrorKind::Refused);
}

} // namespace

namespace {

// Lays plan's region of a grid in degrees out in UTM: the size in cells of
// metres and the part of the region whose ground that covers. Gives where
// the written samples lie.
bil::GeoReference planUtm(bil::ExportPlan &plan, const bil::GeoReference &geo,
                          const QString &fileName, const bil::ExportOptions &options)
{
    const Region region = plan.region;
    const double degrees = region.columns() * geo.cellWidth;
    if (degrees > bil::maxUtmDegrees)
        throw bil::Error(QStringLiteral("Cannot write \"%1\" in UTM: the region spans %2 degrees "
                                        "of longitude, more than the %3 (three zones) that one "
                                        "zone takes. Choose a narrower region, or keep the "
                                        "cells in degrees.")
                             .arg(bil::nativePath(fileName), QString::number(degrees, 'g', 6),
                                  QString::number(bil::maxUtmDegrees))
                             .toStdString());
    int width = options.width, height = options.height;
    if (options.squareRegion && width <= 0) {
        const bil::UtmLayout natural = bil::utmLayout(geo, region, 0, 0);
        width = height = std::min(natural.width, natural.height);
    }
    plan.utm = bil::utmLayout(geo, region, width, height);
    const bil::UtmLayout &layout = plan.utm;
    // A region narrower than metres' rounding (cells of a hostile
    // file's 1e-315 degrees) has no cells to lay.
    if (!(layout.cell > 0 && std::isfinite(layout.cell) && std::isfinite(layout.left) &&
          std::isfinite(layout.top)))
        throw bil::Error(QStringLiteral("Cannot write \"%1\" in %2: the region, %3 by %4 "
                                        "degrees, spans no ground there.")
                             .arg(bil::nativePath(fileName), bil::utmZoneName(layout.epsg),
                                  QString::number(region.columns() * geo.cellWidth, 'g', 6),
                                  QString::number(region.rows() * std::abs(geo.cellHeight), 'g', 6))
                             .toStdString());
    plan.width = layout.width;
    plan.height = layout.height;
    // The cells the square in metres takes, about the region's centre.
    const auto [north, east] =
        bil::metresPerDegree(geo.top - (region.y0 + region.y1) / 2.0 * geo.cellHeight);
    plan.region = centredPart(region, layout.width * layout.cell / (geo.cellWidth * east),
                              layout.height * layout.cell / (std::abs(geo.cellHeight) * north));
    return {layout.left, layout.top, layout.cell, layout.cell, false, layout.epsg};
}

// Lays plan's region out in the grid's own cells, resampled to the size the
// options ask for, of the ground's shape when they ask for a square. Gives
// where the written samples lie, if the grid says where it does.
std::optional<bil::GeoReference> planCells(bil::ExportPlan &plan,
                                           const std::optional<bil::GeoReference> &geo,
                                           const bil::ExportOptions &options)
{
    const Region region = plan.region;
    const int width = options.width, height = options.height;
    if (options.squareRegion) {
        // The largest part of the region whose ground has the output's shape.
        std::optional<bil::GeoReference> at = geo;
        if (at) {
            at->left += region.x0 * at->cellWidth;
            at->top -= region.y0 * at->cellHeight;
        }
        const bil::Spacing cell =
            bil::spacingOf({region.columns(), region.rows(), at, {}, 0, {}, {}});
        const double aspect = width > 0 && height > 0 ? double(width) / height : 1.0;
        const double groundX = region.columns() * cell.x, groundY = region.rows() * cell.y;
        plan.region = groundX > groundY * aspect
                          ? centredPart(region, groundY * aspect / cell.x, region.rows())
                          : centredPart(region, region.columns(), groundX / aspect / cell.y);
    }
    plan.width = width > 0 ? width : plan.region.columns();
    plan.height = height > 0 ? height : plan.region.rows();
    if (!geo) return std::nullopt;
    bil::GeoReference placed = *geo;
    placed.left += plan.region.x0 * geo->cellWidth;
    placed.top -= plan.region.y0 * geo->cellHeight;
    placed.cellWidth = geo->cellWidth * plan.region.columns() / plan.width;
    placed.cellHeight = geo->cellHeight * plan.region.rows() / plan.height;
    return placed;
}

} // namespace

namespace bil {

QString exporting(const QString &fileName)
{
    return QStringLiteral("export \"%1\"").arg(nativePath(fileName));
}

bil::HeightRange regionHeightRange(const HeightsView &heights, int radius, const CellRegion &region,
                                   int heightmapBits, int threads)
{
    checkCells(region, heights.width, heights.height);
    bil::HeightRange range;
    whileDoing(QStringLiteral("scan the heights"), [&] {
        range = regionRange({heights, radius}, region, heightmapBits != 8, threads);
    });
    return range;
}

ExportPlan planExport(int gridWidth, int gridHeight, const std::optional<bil::GeoReference> &geo,
                      const QString &fileName, const CellRegion &region,
                      const bil::ExportOptions &options)
{
    checkCells(region, gridWidth, gridHeight);
    if (options.utm && !geo)
        throw bil::Error(
            QStringLiteral("Cannot write \"%1\" in UTM: the grid does not say where it "
                           "lies.")
                .arg(bil::nativePath(fileName))
                .toStdString());
    ExportPlan plan;
    plan.region = region;
    const std::optional<bil::GeoReference> placed =
        options.utm && geo->geographic ? std::optional(planUtm(plan, *geo, fileName, options))
                                       : planCells(plan, geo, options);
    const Spacing spacing = spacingOf({plan.width, plan.height, placed, {}, 0, {}, {}});
    plan.cellX = spacing.x;
    plan.cellY = spacing.y;
    plan.cellUnits = spacing.units;
    if (options.tilesAcross > 1 || options.tilesDown > 1)
        checkTiles(fileName, plan.width, plan.height, std::max(options.tilesAcross, 1),
                   std::max(options.tilesDown, 1));
    checkMemory(fileName, plan, gridWidth, gridHeight, options);
    return plan;
}

ExportPlan checkedPlan(const HeightsView &heights, const std::optional<bil::GeoReference> &geo,
                       const QString &fileName, const CellRegion &region,
                       const bil::ExportOptions &options)
{
    checkCells(region, heights.width, heights.height);
    checkedType(fileName, options);
    return planExport(heights.width, heights.height, geo, fileName, region, options);
}

bil::ExportReport exportRegion(const HeightsView &heights,
                               const std::optional<bil::GeoReference> &geo, const QString &fileName,
                               int radius, const CellRegion &region,
                               const bil::ExportOptions &options,
                               const std::function<void(const QString &)> &warn, int threads)
{
    const ExportPlan plan = checkedPlan(heights, geo, fileName, region, options);
    bil::ExportReport report = reportOf(plan);
    report.missing = missingCells(heights, plan.region, threads);

    // Voids are filled before smoothing and resampling, from valid cells
    // beyond the region too; the rest take the lowest valid height where no
    // cell may stay without one.
    std::optional<Grid> settled;
    if (report.missing > 0 && (options.fillVoids > 0 || options.noMissing)) {
        whileDoing(exporting(fileName), [&] {
            settled =
                filledVoids(heights, geo, options.fillVoids, threads, options.progress, fileName);
        });
        const int64_t left = missingCells(settled->view(), plan.region, threads);
        report.filled = report.missing - left;
        if (options.noMissing) report.lowered = lowerMissing(*settled, plan.region, threads);
    }
    const HeightsView &source = settled ? settled->view() : heights;

    const bool reproject = plan.utm.epsg != 0;
    if (reproject || plan.width != plan.region.columns() || plan.height != plan.region.rows()) {
        // The resampled or reprojected heights are a grid of their own, exported whole.
        Grid grid;
        whileDoing(exporting(fileName), [&] {
            // The layout in UTM is the region's, of which plan.region tells the cells.
            grid = reproject ? toUtm(source, *geo, radius, region, plan.utm, options.resampling,
                                     threads, options.progress, fileName,
                                     options.exactTransform ? 0 : defaultPlaceTolerance)
                             : resampled(source, geo, radius, plan.region, plan.width, plan.height,
                                         options.resampling, threads, options.progress, fileName);
        });
        const Region all{0, 0, grid.width(), grid.height()};
        if (options.noMissing) report.lowered += lowerMissing(grid, all, threads);
        bil::ExportOptions whole = options;
        whole.width = whole.height = 0;
        whole.utm = whole.squareRegion = whole.noMissing = false;
        whole.fillVoids = 0;
        const bil::ExportReport written =
            exportRegion(grid.view(), grid.geo, fileName, 0, all, whole, warn, threads);
        report.range = written.range;
        report.leftMissing = written.missing;
        return report;
    }
    report.leftMissing = report.missing - report.filled - report.lowered;
    if (options.maps.any() && !geo && warn)
        warn(QStringLiteral("The grid does not say where it lies: the maps of \"%1\" take a "
                            "cell for a metre across and down.")
                 .arg(bil::nativePath(fileName)));
    whileDoing(exporting(fileName), [&] {
        const bil::ImageType type = checkedType(fileName, options);
        bil::FileSet files({.waiting = warn, .progress = options.progress});
        const std::vector<Part> parts = partsOf(fileName, plan.region, options);
        report.range = writeParts(files, {source, radius}, geo, type, plan.region, parts, options,
                                  options.range, threads);
        removeLeftovers(files, fileName, parts, options.maps);
        files.commit();
    });
    return report;
}

bil::ExportReport exportSmoothed(const HeightsView &heights, const int16_t *smoothed,
                                 const std::optional<bil::GeoReference> &geo,
                                 const QString &fileName, int radius, const ExportPlan &plan,
                                 const bil::ExportOptions &options,
                                 const std::function<bil::HeightRange()> &range)
{
    const CellRegion &region = plan.region;
    bil::ExportReport report = reportOf(plan);
    report.missing = report.leftMissing = missingCells(heights, region, coreCount());
    whileDoing(exporting(fileName), [&] {
        const bil::ImageType type = checkedType(fileName, options);
        report.range = range();
        FileSet files({.waiting = {}, .progress = options.progress});
        const std::vector<Part> parts{{bil::exportFileNames(fileName), region}};
        writeParts(files, {heights, radius, smoothed}, geo, type, region, parts, options,
                   report.range, coreCount());
        removeLeftovers(files, fileName, parts, options.maps);
        files.commit();
    });
    return report;
}

} // namespace bil

bil::ExportNames bil::exportFileNames(const QString &fileName)
{
    const qsizetype dot = bil::extensionStart(fileName);
    const QString stem = fileName.left(dot) + u'.', extension = fileName.sliced(dot);
    const bool raw = extension.compare(u".r16", Qt::CaseInsensitive) == 0 ||
                     extension.compare(u".exr", Qt::CaseInsensitive) == 0 ||
                     extension.compare(u".tif", Qt::CaseInsensitive) == 0;
    const QString pictures = raw ? QStringLiteral(".png") : extension;
    return {stem + QStringLiteral("-tx") + pictures, stem + QStringLiteral("-ht") + extension,
            stem + QStringLiteral("-hs") + pictures, stem + QStringLiteral("-sl") + pictures,
            stem + QStringLiteral("-nm") + pictures};
}

QString bil::tileName(const QString &image, int column, int row, int rows, bool unity)
{
    const qsizetype dot = bil::extensionStart(image);
    const QString place =
        unity
            ? QStringLiteral("_%1_%2").arg(QString::number(column), QString::number(rows - 1 - row))
            : QStringLiteral("_x%1_y%2").arg(QString::number(column), QString::number(row));
    return image.left(dot) + place + image.sliced(dot);
}

QString bil::worldFileName(const QString &image)
{
    const qsizetype dot = bil::extensionStart(image);
    const QString extension = image.sliced(dot).toLower();
    return image.left(dot) + extension.left(2) + extension.right(1) + u'w';
}

std::vector<bil::MapFile> bil::mapFiles(const ExportNames &names, const MapChoices &maps)
{
    std::vector<MapFile> files;
    if (maps.hillshade)
        files.push_back({ReliefMap::Hillshade, names.hillshade,
                         QStringLiteral("shaded relief: grey 1 unlit to 255 lit square on")});
    if (maps.slope)
        files.push_back({ReliefMap::Slope, names.slope,
                         QStringLiteral("slope: grey 0 to 255 for 0 to 90 degrees")});
    if (maps.normals != Normals::None)
        files.push_back(
            {ReliefMap::Normals, names.normals,
             QStringLiteral("normals, -1 to 1 as 0 to 255: red east, green %1, blue up")
                 .arg(maps.normals == Normals::DirectX ? QStringLiteral("south (DirectX)")
                                                       : QStringLiteral("north (OpenGL)"))});
    return files;
}

std::vector<QString> bil::writtenImages(const ExportNames &names, const MapChoices &maps)
{
    std::vector<QString> images = {names.texture, names.heightmap};
    for (const MapFile &map : mapFiles(names, maps))
        images.push_back(map.path);
    return images;
}
