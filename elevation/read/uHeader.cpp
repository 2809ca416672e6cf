/*
 * Reads the .hdr beside a grid file and turns it into a way of reading the grid's samples and a
 * place on the map. readHeader feeds each header line to applyHeaderLine, which keeps ESRI
 * keywords beyond the layout as text in Header::values and passes size, nodata and byte-order
 * lines to applyLayoutLine. headerSource wraps that Header in Keys, derives a sample type and the
 * Placement of band 1 from the keywords, and returns a GridSource whose read callback seeks and
 * converts row by row; for plain contiguous 16-bit samples it gives nullopt so the caller reads
 * them directly. headerGeoReference takes the grid's corner and cell size from the keywords or an
 * SRTM tile name, and headerLayoutProblem rereads the raw text to explain a size it could not
 * find.
 */
#include "elevation/read/uHeader.h"

#include "elevation/grid/uGrid.h"
#include "elevation/grid/uPaths.h"
#include "elevation/grid/uText.h"
#include "elevation/read/uReader.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ESRI keywords beyond the four layout values, kept as written until used.
const QByteArrayList extendedKeys = {
    "NODATA_VALUE", "NBITS",         "PIXELTYPE",    "NBANDS",    "LAYOUT",    "SKIPBYTES",
    "BANDROWBYTES", "TOTALROWBYTES", "BANDGAPBYTES", "ULXMAP",    "ULYMAP",    "XDIM",
    "YDIM",         "XLLCORNER",     "YLLCORNER",    "XLLCENTER", "YLLCENTER", "CELLSIZE"};
// The four layout keys whose letter case applyHeaderLine rewrites to upper case before the
// case-sensitive layout rules search for them.
const QByteArrayList esriKeys = {"NROWS", "NCOLS", "NODATA", "BYTEORDER"};

// The header's rules for the four layout values: each key is looked for
// anywhere in the line, in this order, and the first found decides.
void applyLayoutLine(QByteArrayView line, bil::GridLayout &layout)
{
    enum Kind
    {
        Height,
        Width,
        NoData,
        OrderWord,  // little-endian when the line says "little_endian"
        OrderLetter // little-endian when the keyword is followed by I
    };
    struct Key
    {
        std::string_view name;
        Kind kind;
        // GLOBE keys stand before one separating character ("=" or ":"), ESRI
        // keys straight before the number once the blanks are gone.
        bool separated;
        // Characters to cut before the number once blanks are gone, e.g. "number_of_rows=1201"
        // skips 14 + 1 = 15 to leave "1201", and "NROWS1201" skips 5.
        qsizetype skip() const { return qsizetype(name.size()) + (separated ? 1 : 0); }
    };
    static constexpr Key keys[] = {
        {"number_of_rows", Height, true},
        {"number_of_columns", Width, true},
        {"elev_m_missing_flag", NoData, true},
        {"data_byte_order", OrderWord, false},
        {"BYTEORDER", OrderLetter, false},
        {"NROWS", Height, false},
        {"NCOLS", Width, false},
        {"NODATA", NoData, false},
    };
    for (const Key &key : keys) {
        // The search is case-sensitive, so a lower-case ESRI key only reaches a match here after
        // applyHeaderLine has upper-cased it.
        if (!line.contains(QByteArrayView(key.name.data(), qsizetype(key.name.size())))) continue;
        // Writers pad keywords to a column with spaces or tabs.
        QByteArray packed = line.toByteArray();
        // Removing blanks turns "NROWS   1201" into "NROWS1201", so the number starts straight
        // after skip() characters.
        packed.removeIf([](char c) { return c == ' ' || c == '\t'; });
        switch (key.kind) {
        case OrderWord:
            // Tested on the line as written: any line naming data_byte_order without
            // "little_endian" sets big-endian.
            layout.bigEndian = !line.contains("little_endian");
            break;
        case OrderLetter:
            // "BYTEORDER I" packs to "BYTEORDERI" and gives little-endian; any other letter, such
            // as M, gives big-endian.
            layout.bigEndian = !packed.contains("BYTEORDERI");
            break;
        default: {
            const int32_t v =
                bil::strToInt(QByteArrayView(packed).sliced(std::min(key.skip(), packed.size())));
            if (key.kind == NoData)
                layout.noData = v;
            else
                (key.kind == Height ? layout.height : layout.width) = v;
        }
        }
        // Only the first key found in the line is applied; a line matching none leaves the layout
        // as it was.
        return;
    }
}

// ESRI keywords in any letter case, and those beyond the layout values, are
// taken by their first field; everything else goes to the layout rules.
void applyHeaderLine(QByteArrayView line, bil::Header &header)
{
    const auto fields = bil::splitFields(line);
    if (fields.size() >= 2) {
        // Upper-casing the key lets "ncols", "NCols" and "NCOLS" be treated alike.
        const QByteArray key = fields[0].toUpper();
        const QByteArray value = fields[1].toUpper();
        if (extendedKeys.contains(key)) {
            // The value is kept as written, under the upper-case key, so later parsing sees the
            // original text.
            header.values[key] = fields[1];
            if (key == "NODATA_VALUE") {
                const std::optional<double> v = bil::parseNumber(fields[1]);
                // Only a whole number within int32 becomes the layout's nodata: -9999 does, while
                // -3.4e38 or 0.5 leave the earlier value in place.
                if (v && *v == std::trunc(*v) &&
                    std::abs(*v) <= std::numeric_limits<int32_t>::max())
                    header.layout.noData = int32_t(*v);
            }
            return;
        }
        // The word forms of BYTEORDER are settled here; the letter forms (I, M) fall through to
        // the layout rules.
        if (key == "BYTEORDER" && (value == "LSBFIRST" || value == "MSBFIRST")) {
            header.layout.bigEndian = value == "MSBFIRST";
            return;
        }
        // NODATA is also kept as text, as the fallback headerSource uses when NODATA_VALUE is
        // absent.
        if (key == "NODATA") header.values[key] = fields[1];
        // Key and value both stand as written: rewrite the key in place to upper case (same
        // length) so applyLayoutLine's case-sensitive search finds it, e.g. "nrows 1201" becomes
        // "NROWS 1201".
        if (esriKeys.contains(key) && key != fields[0]) {
            QByteArray upper = line.toByteArray();
            const qsizetype at = upper.indexOf(fields[0]);
            upper.replace(at, key.size(), key);
            return applyLayoutLine(upper, header.layout);
        }
    }
    // Single-field lines such as "number_of_rows=1201", and any key not handled above, go to the
    // layout rules unchanged.
    applyLayoutLine(line, header.layout);
}

// Swaps the extension for .hdr, e.g. "N57E011.bil" becomes "N57E011.hdr".
QString headerPath(const QString &path)
{
    return path.left(bil::extensionStart(path)) + QStringLiteral(".hdr");
}

// The key that sets a size in text, as the text writes it, and what follows
// it on its line; an empty key where no line has one.
std::pair<QByteArray, QByteArray> sizeLine(const QByteArray &text,
                                           std::initializer_list<const char *> keys)
{
    // Lines are scanned in order and, within a line, the keys in the order given; the first match
    // in either wins, compared in upper case.
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray upper = line.toUpper();
        for (const char *key : keys) {
            const qsizetype at = upper.indexOf(QByteArray(key).toUpper());
            if (at < 0) continue;
            const qsizetype end = at + qsizetype(strlen(key));
            QByteArray value = line.mid(end).trimmed();
            // One "=" or ":" between key and value is dropped, as GLOBE headers write it.
            if (value.startsWith('=') || value.startsWith(':')) value = value.mid(1).trimmed();
            // The key is returned as the line spells it and the value cut to 40 bytes, both only
            // for quoting in a message.
            return {line.mid(at, end - at), value.left(40)};
        }
    }
    return {};
}

// ---------------------------------------------------------------- samples

// The keywords of a header beyond the layout, as read, and the refusal of
// one that cannot be.
class Keys
{
public:
    // Holds a reference, so the Header must outlive this Keys.
    explicit Keys(const bil::Header &header) : h(header) {}

    // An absent key gives an empty QByteArray.
    QByteArray operator[](const QByteArray &key) const { return h.values.value(key); }
    QByteArray value(const QByteArray &key, const QByteArray &fallback) const
    {
        return h.values.value(key, fallback);
    }
    bool floatSamples() const { return h.floatSamples; }

    [[noreturn]] void refuse(const QByteArray &key, const QByteArray &value,
                             const QString &why) const
    {
        throw bil::Error(QStringLiteral("The header \"%1\" gives %2 %3, which cannot be read: %4")
                             .arg(bil::nativePath(h.path), QString::fromLatin1(key),
                                  QString::fromLatin1(value.left(40)), why)
                             .toStdString());
    }

    // A byte count or band count; refused unless a whole number from 0 to limit.
    int64_t count(const QByteArray &key, int64_t fallback, int64_t limit = int64_t(1) << 40) const
    {
        // An absent key gives the fallback unchecked; a present one must parse, be whole and lie
        // in 0..limit, else refuse throws.
        if (!h.values.contains(key)) return fallback;
        const QByteArray text = h.values.value(key);
        const std::optional<double> v = bil::parseNumber(text);
        if (!v || *v != std::trunc(*v) || *v < 0 || *v > double(limit))
            refuse(key, text, QStringLiteral("a whole number from 0 to %1 is needed.").arg(limit));
        return int64_t(*v);
    }

    // nullopt both when the key is absent and when its text does not parse.
    std::optional<double> number(const char *key) const
    {
        return h.values.contains(key) ? bil::parseNumber(h.values.value(key)) : std::nullopt;
    }

private:
    const bil::Header &h;
};

// Defaults: a .flt is NBITS 32 FLOAT, anything else 16 SIGNEDINT, and NBITS 8 without PIXELTYPE is
// UNSIGNEDINT; so NBITS 32 in a .bil with no PIXELTYPE reads as Int32.
bil::SampleType sampleType(const Keys &keys)
{
    // The limit 64 refuses absurd counts early; widths other than 8, 16 and 32 are refused just
    // below.
    const int64_t bits = keys.count("NBITS", keys.floatSamples() ? 32 : 16, 64);
    const QByteArray type = keys.value("PIXELTYPE", keys.floatSamples() && bits == 32 ? "FLOAT"
                                                    : bits == 8 ? "UNSIGNEDINT"
                                                                : "SIGNEDINT")
                                .toUpper();
    // The default PIXELTYPE is built from bits before bits is validated, which is harmless as an
    // invalid bits throws here.
    if (bits != 8 && bits != 16 && bits != 32)
        keys.refuse("NBITS", keys["NBITS"], QStringLiteral("samples of 8, 16 or 32 bits only."));
    if (type == "FLOAT") {
        if (bits != 32)
            keys.refuse("PIXELTYPE", type,
                        QStringLiteral("floating-point samples of 32 bits only."));
        return bil::SampleType::Float32;
    }
    if (type != "SIGNEDINT" && type != "UNSIGNEDINT")
        keys.refuse("PIXELTYPE", type, QStringLiteral("SIGNEDINT, UNSIGNEDINT or FLOAT only."));
    const bool sign = type == "SIGNEDINT";
    return bits == 8    ? (sign ? bil::SampleType::Int8 : bil::SampleType::UInt8)
           : bits == 16 ? (sign ? bil::SampleType::Int16 : bil::SampleType::UInt16)
                        : (sign ? bil::SampleType::Int32 : bil::SampleType::UInt32);
}

// The byte size of one sample of type, found by dispatching on the type to a value of the matching
// C++ type.
int bytesOf(bil::SampleType type)
{
    return bil::withSampleType(type, [](auto sample) { return int(sizeof sample); });
}

// Where band 1's samples lie in the file.
struct Placement
{
    // skip is the byte offset of the first sample, rowStride the distance between row starts and
    // pixelStride between samples in a row.
    int64_t skip, rowStride, pixelStride;
};

// Reduces BIL, BIP and BSQ to strides for band 1; e.g. BIP with width 100, 16-bit and 3 bands
// gives row 200, rowStride 600 and pixelStride 6.
Placement placement(const Keys &keys, int bytes, int64_t width)
{
    const int64_t bands = keys.count("NBANDS", 1, 65536);
    // count allows 0, so at least one band is demanded separately.
    if (bands < 1) keys.refuse("NBANDS", keys["NBANDS"], QStringLiteral("one band at least."));
    const QByteArray layout = keys.value("LAYOUT", "BIL").toUpper();
    const int64_t row = width * bytes;
    const int64_t skip = keys.count("SKIPBYTES", 0);
    keys.count("BANDGAPBYTES", 0); // lies after band 1, but must still make sense
    if (layout == "BIP") {
        const int64_t total = keys.count("TOTALROWBYTES", row * bands);
        if (total < row * bands)
            keys.refuse("TOTALROWBYTES", keys["TOTALROWBYTES"],
                        QStringLiteral("a row of %1 samples in %2 bands needs %3 bytes.")
                            .arg(QString::number(width), QString::number(bands),
                                 QString::number(row * bands)));
        // BIP interleaves the bands per pixel, so successive samples of band 1 lie bytes * bands
        // apart.
        return {skip, total, bytes * bands};
    }
    if (layout != "BIL" && layout != "BSQ")
        keys.refuse("LAYOUT", layout, QStringLiteral("BIL, BIP or BSQ only."));
    const int64_t bandRow = keys.count("BANDROWBYTES", row);
    if (bandRow < row)
        keys.refuse("BANDROWBYTES", keys["BANDROWBYTES"],
                    QStringLiteral("a row of %1 samples needs %2 bytes.")
                        .arg(QString::number(width), QString::number(row)));
    // In BSQ band 1 is one block at the start, so the other bands do not widen its rows.
    if (layout == "BSQ") return {skip, bandRow, bytes};
    const int64_t total = keys.count("TOTALROWBYTES", bandRow * bands);
    // In BIL the last band's row must fit: e.g. 3 bands, bandRow 200 and row 200 need at least 600
    // bytes.
    if (total < bandRow * (bands - 1) + row)
        keys.refuse("TOTALROWBYTES", keys["TOTALROWBYTES"],
                    QStringLiteral("%1 bands of %2 bytes a row need %3 bytes.")
                        .arg(QString::number(bands), QString::number(bandRow),
                             QString::number(bandRow * (bands - 1) + row)));
    return {skip, total, bytes};
}

// memcpy reads from any alignment; swap reverses the byte order when the file's order differs.
template <typename T> T load(const char *p, bool swap)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return swap ? qbswap(v) : v;
}

template <> float load<float>(const char *p, bool swap)
{
    // The bytes are swapped as a 32-bit integer and then reinterpreted as a float.
    return std::bit_cast<float>(load<uint32_t>(p, swap));
}

// One row of band 1 into heights: 16-bit signed samples as they are, others
// as floats, the header's nodata marked missing; counts in dropped what
// realFrom drops.
template <typename T>
void convertRow(const char *in, int64_t stride, int width, bool swap, std::optional<double> noData,
                bil::Stored<T> *out, int64_t &dropped)
{
    // in steps by the pixel stride, so interleaved bands are passed over.
    for (int x = 0; x < width; ++x, in += stride) {
        const T v = load<T>(in, swap);
        if constexpr (std::is_same_v<T, int16_t>)
            out[x] = v;
        else
            out[x] = noData && bil::isMissing(v, *noData) ? bil::missingReal
                                                          : bil::realFrom(double(v), dropped);
    }
}

// Reads band 1 of the rows of path as placed, converting each row; missing
// where a sample is noData. Gives how many samples realFrom dropped.
template <typename T>
int64_t readPlaced(const QString &path, bil::SampleType kind, Placement at,
                   const bil::GridLayout &layout, std::optional<double> noData, bil::Stored<T> *out,
                   bil::Steps &steps)
{
    const int width = int(layout.width), height = int(layout.height), bytes = bytesOf(kind);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw bil::Error(QStringLiteral("Cannot open the sample file \"%1\": %2")
                             .arg(bil::nativePath(path), file.errorString())
                             .toStdString());
    // Bytes from the first to the last sample of one row, e.g. BIP with width 100 and pixelStride
    // 6: 99 * 6 + 2 = 596.
    const int64_t span = (width - 1) * at.pixelStride + bytes;
    const int64_t size = file.size();
    // The last row starts at skip + (height - 1) * rowStride and needs span more bytes; dividing
    // instead of multiplying keeps huge strides from overflowing.
    if (size < at.skip + span ||
        (height > 1 && (size - at.skip - span) / (height - 1) < at.rowStride))
        throw bil::Error(
            QStringLiteral("The sample file \"%1\" is too short for the %2 x %3 grid its header "
                           "describes: it holds %4 bytes.")
                .arg(bil::nativePath(path), QString::number(width), QString::number(height),
                     QString::number(size))
                .toStdString());
    // One row's span at a time, so memory does not grow with height.
    std::vector<char> row(static_cast<size_t>(span));
    int64_t dropped = 0;
    for (int y = 0; y < height; ++y) {
        // Each row is sought afresh, since gaps between rows are skipped; y * rowStride is done in
        // 64 bits.
        if (!file.seek(at.skip + y * at.rowStride) || file.read(row.data(), span) != span)
            throw bil::Error(QStringLiteral("Cannot read the sample file \"%1\": %2")
                                 .arg(bil::nativePath(path), file.errorString())
                                 .toStdString());
        convertRow<T>(row.data(), at.pixelStride, width, layout.bigEndian, noData,
                      out + int64_t(y) * width, dropped);
        // Progress advances by the width of each row.
        steps.advance(width);
    }
    return dropped;
}

} // namespace

namespace bil {

// The name's first two numbers are the tile's south and west edges; e.g. N57E011 at 1201 x 1201
// gives dx = 1/1200, left = 11 - dx/2 and top = 58 + dy/2.
std::optional<bil::GeoReference> srtmGeoReference(const QString &path, int64_t width,
                                                  int64_t height)
{
    static const QRegularExpression name(QStringLiteral("^([NS])(\\d{1,2})([EW])(\\d{1,3})"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = name.match(path.sliced(bil::fileNameStart(path)));
    // Fewer than two samples a side would divide by zero when spacing the cells.
    if (!m.hasMatch() || width < 2 || height < 2) return std::nullopt;
    const int latitude = m.captured(2).toInt(), longitude = m.captured(4).toInt();
    if (latitude > 90 || longitude > 180)
        throw bil::Error(QStringLiteral("The name of \"%1\" places it at %2%3 %4%5, which is on "
                                        "no map: tiles lie from 0 to 90 north or south and from 0 "
                                        "to 180 east or west.")
                             .arg(bil::nativePath(path), m.captured(1).toUpper(), m.captured(2),
                                  m.captured(3).toUpper(), m.captured(4))
                             .toStdString());
    // S and W negate, so S12W077 has its south edge at -12 and top at -11.
    const double lat = latitude * (m.captured(1).toUpper() == u"S" ? -1 : 1);
    const double lon = longitude * (m.captured(3).toUpper() == u"W" ? -1 : 1);
    const double dx = 1.0 / double(width - 1), dy = 1.0 / double(height - 1);
    return bil::GeoReference{lon - dx / 2, lat + 1 + dy / 2, dx, dy, true};
}

Header readHeader(const QString &path)
{
    Header header;
    // Little-endian, width and height 0 and nodata -500 stand when the header does not say
    // otherwise; width 0 tells callers no size was given.
    header.layout = {false, 0, 0, -500};
    header.path = headerPath(path);
    header.floatSamples = path.sliced(bil::extensionStart(path)).toLower() == u".flt";
    // Without a header file the defaults are returned rather than an error.
    if (!QFileInfo(header.path).isFile()) return header;
    QFile file(header.path);
    if (!file.open(QIODevice::ReadOnly))
        throw bil::Error(QStringLiteral("Cannot open the header file \"%1\": %2")
                             .arg(bil::nativePath(header.path), file.errorString())
                             .toStdString());
    // Lines are applied in order, so a later line setting the same value overrides an earlier one.
    bil::forEachLine(file, [&](QByteArrayView line) { applyHeaderLine(line, header); });
    return header;
}

// False when the .prj is missing or unreadable; only its first 4096 bytes are looked at, in any
// letter case.
bool geographicProjection(const QString &path)
{
    QFile prj(path.left(bil::extensionStart(path)) + QStringLiteral(".prj"));
    return prj.open(QIODevice::ReadOnly) && prj.read(4096).trimmed().toUpper().startsWith("GEOGCS");
}

std::optional<GridSource> headerSource(const QString &path, const Header &header)
{
    const Keys keys(header);
    const GridLayout &layout = header.layout;
    // Bad keywords throw here even for grids that end up read directly.
    const bil::SampleType kind = sampleType(keys);
    const Placement at = placement(keys, bytesOf(kind), layout.width);
    // Plain 16-bit samples with no skip and rows packed back to back are left for the direct
    // reader.
    if (kind == bil::SampleType::Int16 && at.skip == 0 && at.pixelStride == 2 &&
        at.rowStride == layout.width * 2)
        return std::nullopt;
    GridSource source;
    source.width = layout.width;
    source.height = layout.height;
    // Only 16-bit grids keep the header's nodata as their whole-number nodata; other types take
    // heightLowest.
    source.noData = kind == bil::SampleType::Int16 ? layout.noData : bil::heightLowest;
    source.bigEndian = layout.bigEndian;
    source.geo = headerGeoReference(path, header);
    source.wholeSamples = kind == bil::SampleType::Int16;
    // The conversion nodata is NODATA_VALUE, else NODATA; 16-bit samples ignore it in convertRow.
    const std::optional<double> noData =
        kind == bil::SampleType::Int16
            ? std::nullopt
            : bil::parseNumber(keys.value("NODATA_VALUE", keys["NODATA"]));
    // Captures by value so the callback outlives the Header; it ignores the region and thread
    // count and reads every row.
    source.read = [path, kind, at, layout, noData](int16_t *whole, float *real,
                                                   const bil::CellRegion &, int,
                                                   bil::Steps &steps) {
        // Dispatches to the sample's C++ type, and storeFor chooses the whole or real buffer for
        // it.
        return bil::withSampleType(kind, [&](auto sample) {
            using T = decltype(sample);
            return readPlaced<T>(path, kind, at, layout, noData, bil::storeFor<T>(whole, real),
                                 steps);
        });
    };
    return source;
}

std::optional<bil::GeoReference> headerGeoReference(const QString &path, const Header &header)
{
    const Keys keys(header);
    const bool geographic = bil::geographicProjection(path);
    // ULXMAP and ULYMAP give the upper-left cell's centre, so half a cell is added outward; e.g.
    // ULXMAP 10.5 with XDIM 1 puts the left edge at 10.
    if (const auto ulx = keys.number("ULXMAP"), uly = keys.number("ULYMAP"); ulx && uly) {
        const double dx = keys.number("XDIM").value_or(1), dy = keys.number("YDIM").value_or(1);
        return bil::GeoReference{*ulx - dx / 2, *uly + dy / 2, dx, dy, geographic};
    }
    const auto cell = keys.number("CELLSIZE");
    const auto xc = keys.number("XLLCORNER"), yc = keys.number("YLLCORNER");
    const auto xm = keys.number("XLLCENTER"), ym = keys.number("YLLCENTER");
    if (cell && (xc || xm) && (yc || ym)) {
        // A corner wins over a centre; a centre is moved half a cell down and left.
        const double left = xc ? *xc : *xm - *cell / 2;
        const double bottom = yc ? *yc : *ym - *cell / 2;
        // The top is the bottom plus the rows, e.g. YLLCORNER 40, 100 rows of 0.01 gives 41.
        return bil::GeoReference{left, bottom + double(header.layout.height) * *cell, *cell, *cell,
                                 geographic};
    }
    // Without keywords only an .hgt name can place the grid.
    if (path.sliced(bil::extensionStart(path)).toLower() == u".hgt")
        return srtmGeoReference(path, header.layout.width, header.layout.height);
    return std::nullopt;
}

std::optional<QString> headerLayoutProblem(const QString &path)
{
    const QString header = headerPath(path);
    const QFileInfo info(header);
    // exists() is false for a broken link, so links are let through to fail on opening with a
    // message.
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    const QString name = bil::nativePath(header);
    if (info.isDir())
        return QStringLiteral("The header \"%1\" cannot be read: it is a folder.").arg(name);
    QFile file(header);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The header \"%1\" cannot be read: %2").arg(name, file.errorString());
    // Up to 1 MiB is read for quoting key lines back.
    const QByteArray text = file.read(1 << 20);
    // A byte-order mark joins the first key, so the layout rules would not find it.
    if (text.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("The header \"%1\" starts with a UTF-8 byte-order mark, which hides "
                              "its first key: save it without one.")
            .arg(name);

    // The sizes as the layout rules read them.
    const GridLayout layout = readHeader(path).layout;
    // Width is checked before height, so a missing column count is reported first.
    const struct
    {
        int64_t size;
        std::initializer_list<const char *> keys;
        const char *what;
    } checks[] = {{layout.width, {"NCOLS", "number_of_columns"}, "columns"},
                  {layout.height, {"NROWS", "number_of_rows"}, "rows"}};
    for (const auto &check : checks) {
        if (check.size > 0) continue;
        const auto [key, value] = sizeLine(text, check.keys);
        // No line names the key at all, so the first key spelling is named as missing.
        if (key.isEmpty())
            return QStringLiteral("The header \"%1\" gives no %2: it needs the number of %3.")
                .arg(name, QString::fromLatin1(*check.keys.begin()),
                     QString::fromLatin1(check.what));
        // A key line exists but gave no positive size, so it is quoted as written.
        return QStringLiteral("The header \"%1\" gives %2 %3, which cannot be read: a whole "
                              "number of %4 from 1 to 2147483647 is needed.")
            .arg(name, QString::fromLatin1(key), QString::fromLatin1(value),
                 QString::fromLatin1(check.what));
    }
    return std::nullopt;
}

} // namespace bil
