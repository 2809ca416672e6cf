#include "fuzz/uFuzzFeeds.h"

#include "cli/uCliOptions.h"
#include "elevation/export/uEngines.h"
#include "elevation/export/uExport.h"
#include "elevation/export/uFileSet.h"
#include "elevation/export/uSidecar.h"
#include "elevation/read/uLoad.h"
#include "elevation/read/uMosaic.h"
#include "elevation/read/uReader.h"
#include "elevation/uFMXBILUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <ImathBox.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <proj.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One folder for the whole run: the files are rewritten on every input.
const QTemporaryDir &folder()
{
    static const QTemporaryDir dir;
    return dir;
}

QString place(const char *name)
{
    return folder().filePath(QString::fromLatin1(name));
}

void writeFile(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        abort(); // the machine, not the input: stop rather than report nonsense
}

// The program's hooks, refusals shown and the layout dialog left as it was
// pre-set, over a small grid already loaded: a failed open puts it back, and
// a large one would make every failing input slow.
void startLikeTheProgram()
{
    BILFileName.clear();
    BILBigEndian = false;
    BILWidth = 16;
    BILHeight = 16;
    BILNoData = bil::heightLowest;
    BILGeoRef.reset();
    BILColorTableProblem.clear();
    BILShowError = [](const QString &) {};
    BILAskLayout = [] {};
}

void open(const QString &path)
{
    QImage preview;
    try {
        OpenBILFile(path, preview);
    } catch (const bil::Error &) {
    }
}

// Splits the input at its first two bytes' count into two files' contents.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> split(const uint8_t *data, size_t size)
{
    const size_t first = size >= 2 ? std::min<size_t>(size - 2, data[0] | data[1] << 8) : 0;
    const uint8_t *rest = data + std::min<size_t>(size, 2);
    const size_t restSize = size - std::min<size_t>(size, 2);
    return {{rest, rest + first}, {rest + first, rest + restSize}};
}

// The size the first image of a TIFF declares, by libtiff's own reading;
// nullopt when libtiff cannot open it.
std::optional<QSize> tiffSize(const QString &path)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff) return std::nullopt;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tiff);
    return QSize(int(width), int(height));
}

// Reads an input from its start: what is not there reads as zeros.
class Bytes
{
public:
    Bytes(const uint8_t *data, size_t size) : data(data), size(size) {}
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t twoBytes()
    {
        const uint16_t low = byte();
        return uint16_t(low | byte() << 8);
    }
    double real()
    {
        uint8_t bytes[sizeof(double)] = {};
        const size_t n = std::min(sizeof bytes, size - std::min(at, size));
        std::memcpy(bytes, data + std::min(at, size), n);
        at += n;
        double v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    std::vector<uint8_t> take(size_t count)
    {
        const size_t begin = std::min(at, size), end = std::min(size, begin + count);
        at = end;
        return {data + begin, data + end};
    }
    std::vector<uint8_t> rest() { return take(size); }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

// A folder of its own under the run's, emptied.
QString emptyFolder(const char *name)
{
    const QString path = place(name);
    QDir(path).removeRecursively();
    if (!QDir().mkpath(path)) abort();
    return path;
}

void writeFile(const QString &path, const std::vector<uint8_t> &bytes)
{
    writeFile(path, bytes.data(), bytes.size());
}

// A finding: what was accepted is wrong. Says what, where libFuzzer keeps it.
[[noreturn]] void wrong(const QString &what)
{
    std::fprintf(stderr, "accepted but wrong: %s\n", qPrintable(what));
    abort();
}

// format with its %1, %2, ... each a number, put in at once.
template <typename... Numbers> QString withNumbers(const char *format, Numbers... numbers)
{
    return QString::fromLatin1(format).arg(QString::number(numbers)...);
}

// What PROJ would have written on stderr while work ran: every context the
// program makes starts as a copy of the default one, so a context left
// without the program's own logger tells this one instead.
template <typename Work> QByteArray projTextOf(Work work)
{
    static QByteArray text;
    static const bool listening = [] {
        proj_log_func(nullptr, nullptr,
                      [](void *, int, const char *line) { text += line + QByteArray("\n"); });
        return true;
    }();
    (void)listening;
    text.clear();
    work();
    return text;
}

bool finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

void FeedBILHeader(const uint8_t *data, size_t size)
{
    startLikeTheProgram();
    const auto [header, samples] = split(data, size);
    writeFile(place("grid.hdr"), header.data(), header.size());
    writeFile(place("grid.bil"), samples.data(), samples.size());
    open(place("grid.bil"));
}

void FeedColorTable(const uint8_t *data, size_t size)
{
    startLikeTheProgram();
    writeFile(place("RELIEVA.txt"), data, size);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(folder().path());
    LoadColorTable();
    QDir::setCurrent(cwd);
}

uint64_t FuzzLargestTiff = 0;

void FeedTiff(const uint8_t *data, size_t size)
{
    startLikeTheProgram();
    writeFile(place("grid.tif"), data, size);
    if (const std::optional<QSize> declared = tiffSize(place("grid.tif"));
        FuzzLargestTiff > 0 && declared &&
        uint64_t(uint32_t(declared->width())) * uint32_t(declared->height()) > FuzzLargestTiff)
        return;
    open(place("grid.tif"));
}

void FeedAsciiGrid(const uint8_t *data, size_t size)
{
    startLikeTheProgram();
    writeFile(place("grid.asc"), data, size);
    open(place("grid.asc"));
}

// The first eight bytes answer the layout dialog (columns and rows as 16-bit
// numbers, the byte order, the missing flag); the rest is the tile.
void FeedRawLayout(const uint8_t *data, size_t size)
{
    startLikeTheProgram();
    uint8_t answer[8] = {};
    std::memcpy(answer, data, std::min<size_t>(size, 8));
    const size_t skip = std::min<size_t>(size, 8);
    writeFile(place("tile.hgt"), data + skip, size - skip);
    BILAskLayout = [&answer] {
        BILWidth = int16_t(answer[0] | answer[1] << 8);
        BILHeight = int16_t(answer[2] | answer[3] << 8);
        BILBigEndian = answer[4] & 1;
        BILNoData = int16_t(answer[5] | answer[6] << 8);
    };
    open(place("tile.hgt"));
}

// The arguments, split at NUL bytes, after the program's name: parsed only,
// as every command line is before anything is read or written.
void FeedCommandLine(const uint8_t *data, size_t size)
{
    QStringList arguments = {QStringLiteral("relieva")};
    for (const QByteArray &argument :
         QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0'))
        arguments << QString::fromUtf8(argument);
    ParseCommandLine(arguments);
}

// Up to four tiles opened together as one grid, each a record: a kind
// byte, two bytes of length, then its bytes. An ASCII grid; a header and
// its samples, split as FeedBILHeader splits them; or a headerless .hgt
// named from its first four bytes (N95E200, S01W181, ...), placed by that
// name. The first three bytes answer the layout question (0 columns: a
// cancel), as the command line's --layout would.
void FeedMosaic(const uint8_t *data, size_t size)
{
    startLikeTheProgram();
    Bytes in(data, size);
    const int columns = in.byte(), rows = in.byte();
    const bool bigEndian = in.byte() & 1;
    const QString folder = emptyFolder("mosaic");
    QStringList paths;
    for (int i = 0; i < 4 && !in.empty(); ++i) {
        const uint8_t kind = in.byte();
        const std::vector<uint8_t> content = in.take(in.twoBytes());
        const QString tile = folder + QStringLiteral("/%1/").arg(i);
        if (!QDir().mkpath(tile)) abort();
        switch (kind % 3) {
        case 0:
            writeFile(tile + QStringLiteral("tile.asc"), content);
            paths << tile + QStringLiteral("tile.asc");
            break;
        case 1: {
            const auto [header, samples] = split(content.data(), content.size());
            writeFile(tile + QStringLiteral("tile.hdr"), header);
            writeFile(tile + QStringLiteral("tile.bil"), samples);
            paths << tile + QStringLiteral("tile.bil");
            break;
        }
        default: {
            Bytes name(content.data(), content.size());
            const uint8_t sides = name.byte();
            const int latitude = name.byte() % 100, longitude = name.twoBytes() % 1000;
            const QString path =
                tile + QString::asprintf("%c%02d%c%03d.hgt", sides & 1 ? 'S' : 'N', latitude,
                                         sides & 2 ? 'W' : 'E', longitude);
            writeFile(path, name.rest());
            paths << path;
        }
        }
    }
    if (paths.isEmpty()) return;
    bil::LoadCallbacks callbacks;
    callbacks.askLayout = [&](const QString &, bil::GridLayout &layout) {
        if (columns == 0) return false;
        layout.width = columns;
        layout.height = rows;
        layout.bigEndian = bigEndian;
        return true;
    };
    // A few far-apart tiles of small cells make a lattice of billions of
    // cells, refused only for want of memory: a limit keeps that quick.
    callbacks.capacity = 1 << 22;
    callbacks.threads = 1;
    try {
        bil::loadMosaic(paths, callbacks);
    } catch (const bil::Error &) {
    }
}

// A GridFloat: the first byte picks the samples' file (.flt, .asc or .bil),
// the rest is split as FeedBILHeader splits it into the header and the
// remainder, which is split again into the .prj beside them and the samples.
void FeedGridFloatPrj(const uint8_t *data, size_t size)
{
    startLikeTheProgram();
    const char *const names[] = {"grid.flt", "grid.asc", "grid.bil"};
    const char *name = size > 0 ? names[data[0] % 3] : names[0];
    const size_t skip = std::min<size_t>(size, 1);
    const auto [header, rest] = split(data + skip, size - skip);
    const auto [prj, samples] = split(rest.data(), rest.size());
    const QString folder = emptyFolder("gridfloat");
    writeFile(folder + QStringLiteral("/grid.hdr"), header);
    writeFile(folder + QStringLiteral("/grid.prj"), prj);
    writeFile(folder + u'/' + QLatin1String(name), samples);
    open(folder + u'/' + QLatin1String(name));
}

// A georeference as a file may give it, in doubles: left, top, cell width
// and height, columns and rows; then flags, the coordinate system, a box
// (west, south, east, north) and an output size. Each stage that accepts it
// hands it on, as a load and an export would: checkPlace, --bbox and
// --bbox-lonlat as the command line parses them, boxRegion, planExport with
// UTM. What is accepted must be finite and within the grid, and PROJ must
// keep quiet.
void FeedPlaces(const uint8_t *data, size_t size)
{
    Bytes in(data, size);
    bil::GeoReference geo;
    geo.left = in.real();
    geo.top = in.real();
    geo.cellWidth = in.real();
    geo.cellHeight = in.real();
    const auto count = [](double v) {
        return std::isfinite(v) && v >= 1 ? int(std::min(v, 1e6)) : 0;
    };
    const int width = count(in.real()), height = count(in.real());
    const uint8_t flags = in.byte();
    geo.geographic = flags & 1;
    // Known systems and one that is none: PROJ takes seconds to search the
    // operations from some others, which is its time, not a hang of ours.
    static const int systems[] = {0, 4326, 32633, 32760, 3857, 2056, 27700, 999999};
    geo.epsg = systems[in.byte() % std::size(systems)];
    const double box[] = {in.real(), in.real(), in.real(), in.real()};
    const int outWidth = in.byte(), outHeight = in.byte();
    if (width == 0 || height == 0) return;

    bil::GridSource source;
    source.width = width;
    source.height = height;
    source.geo = geo;
    const QByteArray said = projTextOf([&] {
        try {
            bil::checkPlace(QStringLiteral("grid.tif"), source);
        } catch (const bil::Error &) {
            return;
        }
        bil::CellRegion region{0, 0, width, height};
        if (flags & 2) {
            QStringList arguments = {QStringLiteral("relieva"), QStringLiteral("--export"),
                                     QStringLiteral("out.png"), QStringLiteral("--bbox")};
            QStringList edges;
            for (double v : box)
                edges << QString::number(v, 'g', 17);
            arguments << edges.join(u',');
            if (flags & 4) arguments << QStringLiteral("--bbox-lonlat");
            arguments << QStringLiteral("in.tif");
            const CliCommand command = ParseCommandLine(arguments);
            if (command.action != CliCommand::Action::Export) return;
            if (!command.options.box) wrong(QStringLiteral("--bbox accepted without a box"));
            const bil::MapBox &b = *command.options.box;
            if (!finite({b.west, b.south, b.east, b.north}) || !(b.west < b.east) ||
                !(b.south < b.north))
                wrong(QStringLiteral("--bbox accepted as %1").arg(edges.join(u',')));
            try {
                region = bil::boxRegion(b, geo, width, height);
            } catch (const bil::Error &) {
                return;
            }
            if (region.x0 < 0 || region.y0 < 0 || region.x1 > width || region.y1 > height ||
                region.x0 > region.x1 || region.y0 > region.y1)
                wrong(withNumbers("a box's cells %1, %2 - %3, %4 outside the grid", region.x0,
                                  region.y0, region.x1, region.y1));
            if (region.columns() == 0 || region.rows() == 0) return;
        }
        bil::ExportOptions options;
        options.utm = flags & 8;
        options.squareRegion = flags & 16;
        if (outWidth > 0 && outHeight > 0) {
            options.width = outWidth;
            options.height = outHeight;
        }
        bil::ExportPlan plan;
        try {
            plan = bil::planExport(width, height, geo, QStringLiteral("out.png"), region, options);
        } catch (const bil::Error &) {
            return;
        }
        const bil::CellRegion &r = plan.region;
        if (plan.width <= 0 || plan.height <= 0 || r.x0 < 0 || r.y0 < 0 || r.x1 > width ||
            r.y1 > height || r.columns() <= 0 || r.rows() <= 0)
            wrong(withNumbers("a plan of %1 x %2 samples from cells %3, %4 - %5, %6", plan.width,
                              plan.height, r.x0, r.y0, r.x1, r.y1));
        if (!finite({plan.cellX, plan.cellY}) || plan.cellX == 0 || plan.cellY == 0)
            wrong(withNumbers("a plan's cells of %1 x %2", plan.cellX, plan.cellY));
        const bil::UtmLayout &utm = plan.utm;
        if (utm.epsg != 0 && (!finite({utm.left, utm.top, utm.cell}) || !(utm.cell > 0) ||
                              utm.width <= 0 || utm.height <= 0))
            wrong(withNumbers("a UTM layout at %1, %2 of %3 x %4 cells of %5 m", utm.left, utm.top,
                              utm.width, utm.height, utm.cell));
    });
    if (!said.isEmpty()) wrong(QStringLiteral("PROJ on stderr: ") + QString::fromUtf8(said));
}

namespace {

QSize exrSize(const QString &path)
{
    try {
        const Imf::InputFile file(QFile::encodeName(path).constData());
        const Imath::Box2i window = file.header().dataWindow();
        return {window.max.x - window.min.x + 1, window.max.y - window.min.y + 1};
    } catch (const std::exception &e) {
        wrong(QStringLiteral("%1 unreadable: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

// The size a written image has, decoded as its readers would.
QSize writtenSize(const QString &path, const QSize &expected)
{
    if (path.endsWith(u".r16")) {
        const qint64 bytes = QFileInfo(path).size();
        return bytes == 2 * qint64(expected.width()) * expected.height() ? expected : QSize();
    }
    if (path.endsWith(u".exr")) return exrSize(path);
    if (path.endsWith(u".tif")) {
        if (const std::optional<QSize> size = tiffSize(path)) return *size;
        wrong(path + QStringLiteral(" unreadable"));
    }
    return QImage(path).size();
}

void checkWorldFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) wrong(path + QStringLiteral(" missing"));
    const QList<QByteArray> numbers = file.readAll().simplified().split(' ');
    bool ok = numbers.size() == 6;
    for (const QByteArray &number : numbers) {
        bool parsed = false;
        ok = ok && std::isfinite(number.toDouble(&parsed)) && parsed;
    }
    if (!ok) wrong(path + QStringLiteral(" holds no six finite numbers"));
}

// Every value of a sidecar: numbers finite (Qt writes null for the others).
bool allFinite(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined()) return false;
    if (value.isDouble()) return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [](const QJsonValue &v) { return allFinite(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        return std::all_of(object.begin(), object.end(),
                           [](const QJsonValue &v) { return allFinite(v); });
    }
    return true;
}

void checkSidecar(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) wrong(path + QStringLiteral(" missing"));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    if (!json.isObject())
        wrong(path + QStringLiteral(" is no JSON object: ") + error.errorString());
    if (!allFinite(json.object())) wrong(path + QStringLiteral(" holds a number that is none"));
}

} // namespace

// A small grid exported by a writer the input picks, then decoded again.
// Bytes: columns and rows (1 to 64 each), the writer, flags, the smoothing,
// an output size (0: none), tiles, then the heights: 16-bit samples
// (-32768 missing) or floats (NaN missing). Each image must decode to the
// size the export reports, its world file hold six finite numbers, and its
// sidecar parse as JSON of finite numbers.
void FeedWriters(const uint8_t *data, size_t size)
{
    startLikeTheProgram();
    Bytes in(data, size);
    const int columns = 1 + in.byte() % 64, rows = 1 + in.byte() % 64;
    const bil::ImageKind &kind = bil::imageKinds()[in.byte() % bil::imageKinds().size()];
    const uint8_t flags = in.byte();
    const int radius = in.byte() % 5;
    const uint8_t sizeByte = in.byte(), tiles = in.byte();

    bil::ExportOptions options;
    options.heightmapBits = kind.heightmapBits;
    options.sidecar = flags & 1;
    options.worldFiles = flags & 2;
    options.utm = flags & 32;
    options.fillVoids = flags & 64 ? 3 : 0;
    options.noMissing = flags & 128;
    if (sizeByte > 0) {
        options.width = 1 + sizeByte % 64;
        options.height = 1 + sizeByte / 4 % 64;
    }
    options.tilesAcross = 1 + (tiles & 3);
    options.tilesDown = 1 + (tiles >> 2 & 3);
    options.unityTiles = tiles & 16;

    std::optional<bil::GeoReference> geo;
    if (flags & 4)
        geo = flags & 8 ? bil::GeoReference{11, 48, 1.0 / 120, 1.0 / 120, true, 4326}
                        : bil::GeoReference{500000, 5300000, 30, 30, false, 32633};
    bil::Grid grid = flags & 16 ? bil::Grid::ofReal(columns, rows)
                                : bil::Grid::ofWhole(columns, rows, bil::heightLowest);
    // Floats kept as every reader keeps them: infinite and absurd heights missing.
    int64_t dropped = 0;
    for (int64_t i = 0; i < int64_t(columns) * rows; ++i) {
        if (grid.isReal()) {
            const uint8_t bytes[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
            float v;
            std::memcpy(&v, bytes, sizeof v);
            grid.real()[i] = bil::realFrom(v, dropped);
        } else {
            grid.whole()[i] = int16_t(in.twoBytes());
        }
    }

    const QString folder = emptyFolder("writers");
    const QString fileName = folder + QStringLiteral("/out") + kind.extension;
    bil::ExportReport report;
    try {
        report = bil::exportRegion(
            grid.view(), geo, fileName, radius, {0, 0, columns, rows}, options,
            [](const QString &) {}, 1);
    } catch (const bil::Error &) {
        return;
    }
    if (!finite({report.range.lowest, report.range.highest, report.cellX, report.cellY}))
        wrong(withNumbers("a report of heights %1 to %2, cells %3 x %4", report.range.lowest,
                          report.range.highest, report.cellX, report.cellY));
    const bil::ExportNames names = bil::exportFileNames(fileName);
    const int across = options.tilesAcross, down = options.tilesDown;
    const bool tiled = across * down > 1;
    const QSize part = tiled
                           ? QSize((report.width - 1) / across + 1, (report.height - 1) / down + 1)
                           : QSize(report.width, report.height);
    const bool rawHeightmap = kind.heightmapBits == 32 || kind.extension == u".r16";
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c) {
            const auto named = [&](const QString &image) {
                return tiled ? bil::tileName(image, c, r, down, options.unityTiles) : image;
            };
            for (const QString &image : {named(names.texture), named(names.heightmap)}) {
                const QSize written = writtenSize(image, part);
                if (written != part)
                    wrong(image + withNumbers(" is %1 x %2, not %3 x %4", written.width(),
                                              written.height(), part.width(), part.height()));
            }
            if (options.worldFiles && geo) {
                checkWorldFile(bil::worldFileName(named(names.texture)));
                if (!rawHeightmap) checkWorldFile(bil::worldFileName(named(names.heightmap)));
            }
            if (options.sidecar) checkSidecar(bil::sidecarName(named(names.heightmap)));
        }
}

// A folder's lock as another process, a crash or a stranger may leave it:
// the first byte makes it a file of the rest's bytes made just now, an hour
// ago or an hour ahead, or a folder, or none; the rest is split as
// FeedBILHeader splits it into the lock's bytes and the journal's. Then a
// small save into the folder, with waits well under the fuzzer's second:
// it must write its file or refuse naming the lock or the journal.
void FeedLock(const uint8_t *data, size_t size)
{
    const uint8_t how = size > 0 ? data[0] : 0;
    const size_t skip = std::min<size_t>(size, 1);
    const auto [lock, journal] = split(data + skip, size - skip);
    const QString folder = emptyFolder("lock");
    const QString lockPath = folder + QStringLiteral("/.relieva.lock");
    switch (how % 5) {
    case 3:
        if (!QDir().mkpath(lockPath)) abort();
        break;
    case 4:
        break;
    default: {
        writeFile(lockPath, lock);
        QFile file(lockPath);
        const qint64 shift = how % 5 == 1 ? -3600 : how % 5 == 2 ? 3600 : 0;
        if (!file.open(QIODevice::ReadWrite) ||
            !file.setFileTime(QDateTime::currentDateTime().addSecs(shift),
                              QFileDevice::FileModificationTime))
            abort();
    }
    }
    if (how & 8) writeFile(folder + QStringLiteral("/.relieva.journal"), journal);

    const QString target = folder + QStringLiteral("/out.r16");
    const QByteArray bytes("heights");
    try {
        bil::LockWait wait;
        wait.staleAfter = std::chrono::milliseconds(40);
        wait.waitAtMost = std::chrono::milliseconds(120);
        bil::FileSet files(wait);
        files.write(target, bytes);
        files.commit();
    } catch (const bil::Error &e) {
        const QString why = QString::fromStdString(e.what());
        if (!why.contains(QStringLiteral(".relieva.lock")) &&
            !why.contains(QStringLiteral(".relieva.journal")))
            wrong(QStringLiteral("a refusal naming neither lock nor journal: ") + why);
        return;
    }
    QFile written(target);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != bytes)
        wrong(target + QStringLiteral(" not written as committed"));
}

const std::vector<FuzzTarget> &FuzzTargets()
{
    static const std::vector<FuzzTarget> targets = {
        {"bil_header", FeedBILHeader},
        {"color_table", FeedColorTable},
        {"tiff", FeedTiff},
        {"ascii_grid", FeedAsciiGrid},
        {"raw_layout", FeedRawLayout},
        {"cli_args", FeedCommandLine},
        {"mosaic", FeedMosaic},
        {"gridfloat_prj", FeedGridFloatPrj},
        {"places", FeedPlaces},
        {"writers", FeedWriters},
        {"lock", FeedLock},
    };
    return targets;
}
