#include "elevation/uFMXBILUtils.h"

#include "elevation/grid/uBands.h"
#include "elevation/grid/uPaths.h"
#include "elevation/process/uSmooth.h"
#include "elevation/read/uHeader.h"
#include "elevation/read/uMosaic.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

QString BILFileName;
bool BILBigEndian = false;
int32_t BILWidth = 10800;
int32_t BILHeight = 4800;
int32_t BILNoData = bil::heightLowest;
int16_t BILRaw[BILCapacity];
int16_t BILData[BILCapacity];
int16_t BILMax = 0;
int16_t BILMin = 0;
uint32_t BILRange = 0;
std::optional<bil::GeoReference> BILGeoRef;

std::function<void()> BILAskLayout;
std::function<void(const QString &)> BILShowError;

TAlphaColor BILColors[bil::heightCount];
QString BILColorTableProblem;

bil::Grid bil::heldGrid;

namespace {

// A grid whose layout can be read and exported: the sizes hold samples.
bool gridUsable()
{
    return BILWidth > 0 && BILHeight > 0 && int64_t(BILWidth) * BILHeight <= BILCapacity;
}

// The grid held, as exact as it was read; no samples (width 0) when there
// is none.
bil::HeightsView heightsView()
{
    // Whoever writes BILRaw directly leaves the heights of another grid held.
    if (bil::heldGrid.width() > 0 && bil::heldGrid.width() == BILWidth &&
        bil::heldGrid.height() == BILHeight)
        return bil::heldGrid.view();
    if (!gridUsable()) return {};
    return {BILWidth, BILHeight, BILRaw, BILNoData, nullptr};
}

// Shows a foreseen refusal through the program's hook, if it set one.
void showError(const QString &text)
{
    if (BILShowError) BILShowError(text);
}

// Tells, once, why the colour table that was read is of no use, if it is
// not; called where a preview is about to use the table.
void showColorTableProblem()
{
    if (!BILColorTableProblem.isEmpty()) showError(std::exchange(BILColorTableProblem, QString()));
}

// Runs work; what it refuses is shown through the hook rather than thrown,
// as the globals' callers expect of a refusal. Tells whether it was not.
template <typename Work> bool refusalShown(Work work)
{
    try {
        work();
        return true;
    } catch (const bil::Error &e) {
        if (e.kind() != bil::ErrorKind::Refused) throw;
        showError(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

TAlphaColor TextureColor(int16_t height)
{
    return BILColorOf(height);
}

void LoadColorTable()
{
    BILColorTableProblem.clear();
    if (const QString path = bil::colorTableFound(); !path.isEmpty()) LoadColorTable(path);
}

void LoadColorTable(const QString &path)
{
    bil::ColorTableRead read = bil::readColorTable(path);
    BILColorTableProblem = std::move(read.problem);
    // What cannot be read leaves the table as it was.
    if (read.colors) std::copy(read.colors->begin(), read.colors->end(), BILColors);
}

std::optional<int16_t> BILHeightAt(int x, int y)
{
    const std::optional<double> h = BILExactHeightAt(x, y);
    if (!h) return std::nullopt;
    return heightsView().real ? bil::heightFrom(*h) : int16_t(*h);
}

std::optional<double> BILExactHeightAt(int x, int y)
{
    // The samples as read keep the missing flag that the working copy reads as 0.
    const bil::HeightsView heights = heightsView();
    if (heights.width <= 0 || x < 0 || y < 0 || x >= BILWidth || y >= BILHeight)
        return std::nullopt;
    const int64_t i = int64_t(y) * BILWidth + x;
    if (heights.real) {
        if (std::isnan(heights.real[i])) return std::nullopt;
        return heights.real[i];
    }
    if (heights.whole[i] == heights.noData) return std::nullopt;
    return heights.whole[i];
}

std::optional<QPointF> BILMapPosition(double column, double row)
{
    if (!BILGeoRef) return std::nullopt;
    const bil::GeoReference &g = *BILGeoRef;
    return QPointF(g.left + (column + 0.5) * g.cellWidth, g.top - (row + 0.5) * g.cellHeight);
}

namespace {

bil::GridLayout currentLayout()
{
    return {BILBigEndian, BILWidth, BILHeight, BILNoData};
}

// Sizes beyond 32 bits are refused before a grid is described.
void setLayout(const bil::GridLayout &l)
{
    BILBigEndian = l.bigEndian;
    BILWidth = int32_t(l.width);
    BILHeight = int32_t(l.height);
    BILNoData = l.noData;
}

// The window's answer to the layout question: the program's dialog, which
// reads and writes the layout globals and gives -1 for a cancel.
bool askThroughHook(const QString &, bil::GridLayout &layout)
{
    if (!BILAskLayout) return false;
    // The globals describe the grid held until the new one is read.
    const bil::GridLayout held = currentLayout();
    setLayout(layout);
    BILAskLayout();
    const bil::GridLayout answer = currentLayout();
    setLayout(held);
    if (answer.width == -1) return false;
    layout = answer;
    return true;
}

// Loading for the globals: up to capacity samples (0: any number), 16-bit
// ones staged in BILData where they fit, so that BILRaw keeps the grid
// shown until every sample has been read.
bil::LoadCallbacks globalCallbacks(int64_t capacity)
{
    bil::LoadCallbacks callbacks{askThroughHook, capacity, BILData, BILCapacity};
    callbacks.warn = showError;
    return callbacks;
}

// The globals' loading of any size, asking for layouts and telling how far
// it has got through callbacks instead.
bil::LoadCallbacks askedAndHeard(bil::LoadCallbacks callbacks)
{
    bil::LoadCallbacks globals = globalCallbacks(0);
    globals.askLayout = std::move(callbacks.askLayout);
    globals.progress = std::move(callbacks.progress);
    return globals;
}

// The layout globals and the georeference describe grid.
void describe(const bil::Grid &grid)
{
    setLayout({grid.bigEndian, grid.width(), grid.height(), grid.view().noData});
    BILGeoRef = grid.geo;
}

// The whole metres of sample i of heights, as BILRaw holds them.
int16_t wholeMetres(const bil::HeightsView &heights, int64_t i)
{
    return heights.real ? bil::heightFrom(double(heights.real[i])) : heights.whole[i];
}

// The read's progress held at its end, for the work after its last band
// (the preview), which still hears a stop.
bil::Progress atTheEnd(const bil::Progress &progress)
{
    if (!progress) return {};
    return [progress](bil::Doing doing, const QString &file, double) {
        return progress(doing, file, 1.0);
    };
}

// The fewest cells per preview pixel along each side that keep a preview of
// a width x height grid within the globals' capacity.
int previewStep(int64_t width, int64_t height)
{
    int step = 1;
    while (((width + step - 1) / step) * ((height + step - 1) / step) > BILCapacity)
        ++step;
    return step;
}

// grid, read, with its preview drawn from it alone: every cell, or beyond
// the globals' capacity the cell in the middle of every step x step block.
// A stop asked for meanwhile finds the globals still holding the grid before.
bil::ReadGrid withPreview(bil::Grid grid, const bil::Progress &progress)
{
    const int32_t width = grid.width(), height = grid.height();
    const int step = previewStep(width, height);
    QImage image((width + step - 1) / step, (height + step - 1) / step, QImage::Format_ARGB32);
    if (image.isNull()) throw std::bad_alloc();
    const bil::HeightsView &heights = grid.view();
    const bil::ColorLut lut = bil::colorLut(TextureColor);
    bil::Steps steps(atTheEnd(progress), bil::Doing::Reading, image.height());
    steps.on(grid.name);
    bil::forEachBand(image.height(), [&](int jb, int je) {
        std::vector<int16_t> working(size_t(image.width()));
        for (int j = jb; j < je; ++j) {
            const int64_t row = int64_t(std::min(j * step + step / 2, height - 1)) * width;
            // Every cell is the common case: a plain pass along the row.
            if (step == 1)
                for (int i = 0; i < width; ++i)
                    working[size_t(i)] =
                        bil::workingSample(wholeMetres(heights, row + i), heights.noData);
            else
                for (int i = 0; i < image.width(); ++i)
                    working[size_t(i)] = bil::workingSample(
                        wholeMetres(heights, row + std::min(i * step + step / 2, width - 1)),
                        heights.noData);
            bil::renderRow(lut, working.data(), image.width(),
                           reinterpret_cast<TAlphaColor *>(image.scanLine(j)));
            steps.advance(1);
        }
    });
    return {std::move(grid), std::move(image), {width, height, step}};
}

// Reads paths, one file or tiles as one grid, and draws the preview; writes
// no global unless callbacks stage the samples in BILData.
std::optional<bil::ReadGrid> readWithPreview(const QStringList &paths,
                                             const bil::LoadCallbacks &callbacks)
{
    std::optional<bil::ReadGrid> read;
    bil::whileDoing(QStringLiteral("open \"%1\"").arg(bil::nativePath(paths.front())), [&] {
        std::optional<bil::Grid> grid = paths.size() == 1 ? bil::loadGrid(paths.front(), callbacks)
                                                          : bil::loadMosaic(paths, callbacks);
        if (grid) read = withPreview(std::move(*grid), callbacks.progress);
    });
    return read;
}

// Makes what was read the grid the globals hold: its samples in BILRaw in
// host order (floats to whole metres), their working values in BILData. A
// float grid is held besides as it was read, and one beyond the arrays only
// so.
BILPreviewScale show(bil::ReadGrid &&read, QImage &preview)
{
    bil::Grid &grid = read.grid;
    describe(grid);
    if (read.scale.step == 1) {
        const bil::HeightsView &heights = grid.view();
        bil::forEachBand(BILHeight, [&](int yb, int ye) {
            for (int64_t i = int64_t(yb) * BILWidth, end = int64_t(ye) * BILWidth; i < end; ++i) {
                const int16_t v = wholeMetres(heights, i);
                BILRaw[i] = v;
                BILData[i] = bil::workingSample(v, heights.noData);
            }
        });
        bil::heldGrid = heights.real ? std::move(grid) : bil::Grid();
    } else {
        bil::heldGrid = std::move(grid);
    }
    preview = std::move(read.preview);
    showColorTableProblem();
    return read.scale;
}

// Opens paths into the globals as callbacks say; gives the preview's scale.
// A load that fails, is cancelled or is refused puts back the grid still
// held, so that a later export reads the samples with their own layout and
// the caption still names them.
BILPreviewScale openInto(const QStringList &paths, QImage &preview,
                         const bil::LoadCallbacks &callbacks)
{
    const QString nameBefore = BILFileName;
    BILFileName = paths.front();
    preview = QImage();
    std::optional<bil::ReadGrid> read;
    try {
        // A refusal comes before a sample is read: nothing was staged.
        refusalShown([&] { read = readWithPreview(paths, callbacks); });
    } catch (...) {
        BILFileName = nameBefore;
        SmoothBIL(0); // the samples may have been staged there
        throw;
    }
    if (!read) {
        BILFileName = nameBefore;
        return {};
    }
    return show(std::move(*read), preview);
}

// Smooths for the texture and sets the globals' range to range, widened to whole metres.
bil::HeightRange fixedRange(int radius, const bil::HeightRange &range)
{
    SmoothBIL(radius);
    const auto whole = [](double h) {
        return int16_t(std::clamp(h, double(bil::heightLowest), double(bil::heightHighest)));
    };
    BILMin = whole(std::floor(range.lowest));
    BILMax = whole(std::ceil(range.highest));
    BILRange = uint32_t(BILMax - BILMin);
    return range;
}

} // namespace

BILPreviewScale bil::openIntoGlobals(const QStringList &paths, QImage &preview,
                                     LoadCallbacks callbacks)
{
    return openInto(paths, preview, askedAndHeard(std::move(callbacks)));
}

std::optional<bil::ReadGrid> bil::readForGlobals(const QStringList &paths, LoadCallbacks callbacks)
{
    // Its own memory: the arrays still hold the grid shown.
    bil::LoadCallbacks own = askedAndHeard(std::move(callbacks));
    own.wholeInto = nullptr;
    own.wholeRoom = 0;
    std::optional<ReadGrid> read;
    refusalShown([&] { read = readWithPreview(paths, own); });
    return read;
}

BILPreviewScale bil::showInGlobals(ReadGrid &&read, QImage &preview)
{
    BILFileName = read.grid.name;
    return show(std::move(read), preview);
}

void OpenBILFile(const QString &path, QImage &preview)
{
    openInto({path}, preview, globalCallbacks(BILCapacity));
}

BILPreviewScale OpenAnyBILFile(const QString &path, QImage &preview)
{
    return openInto({path}, preview, globalCallbacks(0));
}

BILPreviewScale OpenBILMosaic(const QStringList &paths, QImage &preview)
{
    return openInto(paths, preview, globalCallbacks(0));
}

void LoadBILFile(const QString &path, QImage &preview)
{
    refusalShown([&] {
        if (std::optional<bil::ReadGrid> read =
                readWithPreview({path}, globalCallbacks(BILCapacity)))
            show(std::move(*read), preview);
    });
}

void ReadBILData(const QString &path, QImage &preview)
{
    refusalShown([&] {
        show(withPreview(readGrid(path, rawSource(path, currentLayout(), std::nullopt),
                                  globalCallbacks(BILCapacity)),
                         {}),
             preview);
    });
}

QString BILCaption()
{
    if (BILFileName.isEmpty()) return QStringLiteral("RELIEVA");
    return QStringLiteral("RELIEVA - ") + BILFileName.sliced(bil::fileNameStart(BILFileName));
}

void ReadBILHeader(const QString &path)
{
    const bil::GridLayout layout = bil::readHeader(path).layout;
    BILBigEndian = layout.bigEndian;
    BILWidth = int32_t(layout.width);
    BILHeight = int32_t(layout.height);
    BILNoData = layout.noData;
}

void SmoothBIL(int radius)
{
    if (!gridUsable()) return;
    // The whole metres as the globals hold them, a float grid's included.
    bil::smoothWhole({BILWidth, BILHeight, BILRaw, BILNoData, nullptr}, radius,
                     {0, 0, BILWidth, BILHeight}, BILData, BILWidth);
}

TAlphaColor HeightColor(int16_t height)
{
    const int g = bil::greyLevel(height, BILMin, double(BILMin) + BILRange, 255);
    return MakeColor(g, g, g);
}

void ScanBILRange(int x0, int y0, int x1, int y1)
{
    if (!gridUsable() || x0 < 0 || y0 < 0 || x0 >= BILWidth || y0 >= BILHeight) {
        BILMin = BILMax = 0; // no corner to start from
        BILRange = 0;
        return;
    }
    const bil::WholeRange r =
        bil::wholeRange(BILData + int64_t(y0) * BILWidth + x0, BILWidth, x1 - x0, y1 - y0);
    BILMin = r.lowest;
    BILMax = r.highest;
    BILRange = uint32_t(r.highest - r.lowest);
}

void RenderBIL(QImage &bitmap, BILColorFunc color, int x0, int y0, int x1, int y1)
{
    const int w = x1 - x0, h = y1 - y0;
    if (bitmap.width() != w || bitmap.height() != h || bitmap.format() != QImage::Format_ARGB32)
        bitmap = QImage(w, h, QImage::Format_ARGB32);
    if (w <= 0 || h <= 0 || !gridUsable()) return; // a grid beyond them is not in the arrays
    if (bitmap.isNull())
        throw bil::Error(QStringLiteral("Not enough memory to render a %1 x %2 image.")
                             .arg(QString::number(w), QString::number(h))
                             .toStdString());
    const bil::ColorLut lut = bil::colorLut(color);
    uchar *first = bitmap.bits();
    const qsizetype pitch = bitmap.bytesPerLine() / 4;
    bil::forEachBand(h, [&](int jb, int je) {
        for (int j = jb; j < je; ++j)
            bil::renderRow(lut, BILData + int64_t(y0 + j) * BILWidth + x0, w,
                           reinterpret_cast<TAlphaColor *>(first) + pitch * j);
    });
}

bil::HeightRange BILRegionHeightRange(int radius, int x0, int y0, int x1, int y1, int heightmapBits)
{
    SmoothBIL(radius);
    ScanBILRange(x0, y0, x1, y1);
    if (heightmapBits != 8)
        return bil::exactRange(heightsView(), radius, {x0, y0, x1, y1}, bil::coreCount());
    return {double(BILMin), double(BILMax)};
}

void ExportBIL(const QString &fileName, int radius, int x0, int y0, int x1, int y1)
{
    ExportBIL(fileName, radius, x0, y0, x1, y1, bil::ExportOptions{});
}

std::optional<bil::ExportReport> ExportBIL(const QString &fileName, int radius, int x0, int y0,
                                           int x1, int y1, const bil::ExportOptions &options)
{
    const bil::ExportWork work = bil::prepareExportBIL(fileName, radius, x0, y0, x1, y1, options);
    if (!work) return std::nullopt;
    return work(options.progress);
}

bil::ExportWork bil::prepareExportBIL(const QString &fileName, int radius, int x0, int y0, int x1,
                                      int y1, const bil::ExportOptions &options)
{
    const HeightsView held = heightsView();
    if (held.width <= 0) return {};
    const CellRegion region{x0, y0, x1, y1};
    const std::optional<bil::GeoReference> geo = BILGeoRef;
    ExportWork work;
    refusalShown([&] {
        const ExportPlan plan = checkedPlan(held, geo, fileName, region, options);
        // A grid beyond the arrays, resampled, reprojected or filled, is
        // exported from the grid held, as the command line does. Otherwise
        // the globals are left as the exported region's: the whole grid
        // smoothed and the region's range scanned; the exact range of the
        // unrounded means is the writing's to find.
        const bool fromHeld = !gridUsable() || options.width > 0 || options.utm ||
                              options.tilesAcross > 1 || options.tilesDown > 1 ||
                              options.fillVoids > 0 || options.noMissing || options.squareRegion;
        bil::HeightRange range;
        bil::ExportOptions own = options;
        whileDoing(exporting(fileName), [&] {
            if (!fromHeld && options.range) {
                range = fixedRange(radius, *options.range);
            } else if (!fromHeld) {
                SmoothBIL(radius);
                ScanBILRange(x0, y0, x1, y1);
                range = {double(BILMin), double(BILMax)};
            }
            // The texture takes the table as it is now, as the globals' other users do.
            own.colors =
                std::make_shared<const ColorLut>(std::begin(BILColors), std::end(BILColors));
        });
        const bool exact = !options.range && options.heightmapBits != 8;
        // Told once the writing has begun, when it can still be cancelled.
        work = [=, colourProblem = std::exchange(BILColorTableProblem, QString())](
                   const Progress &progress) mutable {
            if (!colourProblem.isEmpty()) showError(colourProblem);
            own.progress = progress;
            if (fromHeld)
                return std::optional(
                    exportRegion(held, geo, fileName, radius, region, own, showError));
            return std::optional(
                exportSmoothed(held, BILData, geo, fileName, radius, plan, own, [&] {
                    return exact ? exactRange(held, radius, region, coreCount()) : range;
                }));
        };
    });
    return work;
}
