/*
 * Encodes a bil::Image as PNG, BMP or raw 16-bit data itself, and passes heights in metres to the
 * EXR and float TIFF writers. imageTypeOf chooses the format from the extension, and writeImage
 * dispatches to the matching writer. Each writer pulls pixels through image.rows a band of rows at
 * a time and sends bytes to the device through put, which throws bil::Error naming the file when a
 * write fails. PNG bands are compressed by compressPngRows with the given thread count, while BMP
 * and R16 are converted and written on the calling thread.
 */
#include "elevation/encode/uImageWriter.h"

#include "elevation/encode/uExrWriter.h"
#include "elevation/encode/uPngStream.h"
#include "elevation/encode/uTiffWriter.h"

#include <QDir>

#include <libdeflate.h>

#include <algorithm>

namespace {

// Stores v big-endian, as PNG lengths, sizes and checksums require.
void putBE32(char *p, uint32_t v)
{
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

// Stores the low bytes of v little-endian. For example, v = 0x0102 with bytes = 2 gives 02 01.
void putLE(char *p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = char(v >> (8 * i));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Writes size bytes to out, all of them or throws naming path. A write that
// fills the disk takes what fits; only the next one says why.
void put(QIODevice &out, const void *bytes, size_t size, const QString &path)
{
    const char *at = static_cast<const char *>(bytes);
    for (size_t done = 0; done < size;) {
        const qint64 n = out.write(at + done, qint64(size - done));
        if (n <= 0)
            throw bil::Error(QStringLiteral("Cannot write \"%1\": %2")
                                 .arg(native(path), out.errorString())
                                 .toStdString());
        done += size_t(n);
    }
}

// Rows are asked for this many bytes at a time where one thread writes them.
constexpr size_t kBandBytes = size_t(1) << 20;

// The number of rows that fits in kBandBytes, at least 1 and at most the height. A 4096-pixel
// 24-bit row of 12288 bytes gives 1048576 / 12288 = 85 rows; a zero stride is treated as 1 to
// avoid division by zero.
int bandRows(size_t stride, int height)
{
    return int(std::clamp<size_t>(kBandBytes / std::max<size_t>(stride, 1), 1,
                                  size_t(std::max(height, 1))));
}

// True only for exactly 256 entries where entry i is opaque grey level i in all three channels, so
// the indices can be stored as plain 8-bit greyscale.
bool isGreyRamp(const std::vector<TAlphaColor> &palette)
{
    for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i] != (0xFF000000u | uint32_t(i) * 0x010101u)) return false;
    return palette.size() == 256;
}

// Alpha is the top byte of each ARGB entry; an empty palette counts as opaque.
bool allOpaque(const std::vector<TAlphaColor> &palette)
{
    return std::all_of(palette.begin(), palette.end(), [](uint32_t c) { return c >> 24 == 0xFF; });
}

// ---------------------------------------------------------------- PNG

// PNG's chunks, written as they come: the pixels' zlib stream goes in one
// IDAT chunk per piece, which readers join.
class PngWriter
{
public:
    PngWriter(QIODevice &out, const QString &path) : out(out), path(path)
    {
        put(out, "\x89PNG\r\n\x1a\n", 8, path);
    }

    // Writes the length, the type, the data and a CRC over type and data. Sizes above 2^31-1,
    // PNG's limit for a chunk length, are refused with an error naming the file.
    void chunk(const char *type, const void *data, size_t size)
    {
        if (size > 0x7FFFFFFF)
            throw bil::Error(
                QStringLiteral("Cannot write \"%1\": the image is too large to store as PNG.")
                    .arg(native(path))
                    .toStdString());
        char head[8];
        putBE32(head, uint32_t(size));
        memcpy(head + 4, type, 4);
        uint32_t crc = libdeflate_crc32(0, type, 4);
        if (size > 0) // a null buffer would restart the checksum
            crc = libdeflate_crc32(crc, data, size);
        char tail[4];
        putBE32(tail, crc);
        put(out, head, 8, path);
        put(out, data, size, path);
        put(out, tail, 4, path);
    }

private:
    QIODevice &out;
    // Held by reference, so the caller's path must outlive the writer.
    const QString &path;
};

void writePng(const bil::Image &image, QIODevice &out, const QString &path, int threads)
{
    const bool indexed = !image.palette.empty();
    // A grey-ramp palette is written as greyscale, so its indices need no PLTE chunk.
    const bool grey = image.grey16 || (indexed && isGreyRamp(image.palette));
    const int channels = indexed ? 1 : image.grey16 ? 2 : image.opaque ? 3 : 4; // bytes a pixel
    // Heights change smoothly from row to row, so the heightmap takes the Up
    // filter; flat colour bands and palette indices compress best unfiltered.
    const bool up = grey;
    const size_t width = size_t(image.width), stride = width * size_t(channels);
    // Each band's thread converts its rows into buffers of its own.
    const auto render = [&](int first, int count, uint8_t *out) {
        // Indices are one byte each and are copied straight into the row buffer.
        if (indexed) return image.rows(first, count, out);
        const size_t pixels = width * size_t(count);
        if (image.grey16) {
            thread_local std::vector<uint16_t> levels;
            levels.resize(pixels);
            image.rows(first, count, levels.data());
            for (uint16_t level : levels) { // PNG stores the high byte first
                *out++ = uint8_t(level >> 8);
                *out++ = uint8_t(level);
            }
        } else {
            thread_local std::vector<uint32_t> words;
            words.resize(pixels);
            image.rows(first, count, words.data());
            // Each ARGB word becomes R, G, B and, only when there are four channels, A.
            for (uint32_t p : words) {
                *out++ = uint8_t(p >> 16);
                *out++ = uint8_t(p >> 8);
                *out++ = uint8_t(p);
                if (channels == 4) *out++ = uint8_t(p >> 24);
            }
        }
    };

    PngWriter png(out, path);
    char ihdr[13];
    putBE32(ihdr, uint32_t(image.width));
    putBE32(ihdr + 4, uint32_t(image.height));
    // PNG colour types: 0 grey, 3 palette, 2 RGB, 6 RGBA. A 16-bit heightmap becomes type 0 at
    // depth 16, and a grey ramp becomes type 0 at depth 8.
    const char colorType = grey ? 0 : indexed ? 3 : channels == 3 ? 2 : 6;
    // The bit depth comes first, followed by the compression, filter and interlace methods, which
    // are all 0.
    const char rest[5] = {char(image.grey16 ? 16 : 8), colorType, 0, 0, 0};
    memcpy(ihdr + 8, rest, 5);
    png.chunk("IHDR", ihdr, 13);
    // tRNS carries one alpha value per palette entry and is written only when some entry is not
    // fully opaque.
    if (indexed && !grey) {
        std::vector<char> plte, trns;
        for (uint32_t c : image.palette) {
            plte.insert(plte.end(), {char(c >> 16), char(c >> 8), char(c)});
            trns.push_back(char(c >> 24));
        }
        png.chunk("PLTE", plte.data(), plte.size());
        if (!allOpaque(image.palette)) png.chunk("tRNS", trns.data(), trns.size());
    }
    for (const auto &[keyword, value] : image.text) {
        // The keyword, a zero byte and then the value, which is the layout of a tEXt chunk.
        const QByteArray entry = keyword + '\0' + value;
        png.chunk("tEXt", entry.constData(), size_t(entry.size()));
    }
    // Each compressed piece is written as its own IDAT chunk, in the order it arrives.
    bil::compressPngRows(
        image.height, stride, up, render,
        [&](const uint8_t *bytes, size_t size) { png.chunk("IDAT", bytes, size); }, threads);
    // IEND carries no data; chunk skips the data CRC step for a size of 0, so the null pointer is
    // never read.
    png.chunk("IEND", nullptr, 0);
}

// ---------------------------------------------------------------- BMP

// Bottom-up rows padded to four bytes: an opaque palette as 8 bits, opaque
// colour as 24 bits, colour with alpha as 32 bits with an alpha mask.
void writeBmp(const bil::Image &image, QIODevice &out, const QString &path)
{
    // Only an opaque palette is kept as 8-bit indices. A translucent palette is expanded to 32-bit
    // colour, and its pixels are looked up per entry.
    const bool indexed = !image.palette.empty() && allOpaque(image.palette);
    const bool opaque = image.palette.empty() ? image.opaque : allOpaque(image.palette);
    const int bytes = indexed ? 1 : opaque ? 3 : 4;
    // With alpha, the 108-byte header holds the channel masks; without alpha, the 40-byte header
    // is used.
    const uint32_t infoSize = bytes == 4 ? 108 : 40;
    const uint32_t paletteSize = indexed ? uint32_t(image.palette.size()) * 4 : 0;
    const uint32_t offset = 14 + infoSize + paletteSize;
    const size_t width = size_t(image.width);
    // Rows are padded to four bytes. For example, 5 pixels at 3 bytes make 15 bytes, padded to 16.
    const size_t stride = (width * size_t(bytes) + 3) & ~size_t(3);
    const size_t fileSize = offset + stride * size_t(image.height);
    // BMP stores the file size in 32 bits, so larger files are refused.
    if (fileSize > 0xFFFFFFFFu)
        throw bil::Error(
            QStringLiteral("Cannot write \"%1\": the image is too large to store as BMP.")
                .arg(native(path))
                .toStdString());

    std::vector<char> head(offset, 0);
    char *p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    putLE(p + 2, uint32_t(fileSize), 4);
    putLE(p + 10, offset, 4);
    char *info = p + 14;
    putLE(info, infoSize, 4);
    putLE(info + 4, uint32_t(image.width), 4);
    putLE(info + 8, uint32_t(image.height), 4);
    putLE(info + 12, 1, 2);
    putLE(info + 14, uint32_t(bytes * 8), 2);
    putLE(info + 20, uint32_t(stride * size_t(image.height)), 4);
    putLE(info + 24, 2835, 4); // 72 dpi
    putLE(info + 28, 2835, 4);
    if (indexed) {
        // Palette entries follow the info header as B G R 0 words, with alpha masked off.
        putLE(info + 32, uint32_t(image.palette.size()), 4);
        for (size_t i = 0; i < image.palette.size(); ++i)
            putLE(info + infoSize + 4 * i, image.palette[i] & 0xFFFFFF, 4);
    } else if (bytes == 4) {
        // Red, green, blue and alpha masks that match ARGB words stored little-endian as B G R A.
        putLE(info + 16, 3, 4); // BI_BITFIELDS
        putLE(info + 40, 0x00FF0000, 4);
        putLE(info + 44, 0x0000FF00, 4);
        putLE(info + 48, 0x000000FF, 4);
        putLE(info + 52, 0xFF000000, 4);
        putLE(info + 56, 0x73524742, 4); // 'sRGB'
    }
    put(out, head.data(), head.size(), path);

    // Bands from the bottom, each written with its last row first.
    const int band = bandRows(stride, image.height);
    // Without a palette, the image returns 4-byte ARGB words; with one, it returns 1-byte indices.
    std::vector<uint8_t> pixels(width * size_t(band) * (image.palette.empty() ? 4 : 1));
    // Zeroed once, so padding bytes are written as zero. Pixel writes never reach the padding, so
    // reusing the buffer for later bands keeps it zero.
    std::vector<char> rows(stride * size_t(band), 0);
    // With height 200 and band 85, the bands are rows 115-199, then 30-114, then 0-29.
    for (int end = image.height; end > 0; end -= band) {
        const int first = std::max(0, end - band), count = end - first;
        image.rows(first, count, pixels.data());
        for (int j = 0; j < count; ++j) {
            // Row j of the band is written count-1-j lines down, so the band's last row comes
            // first in the file.
            char *line = rows.data() + stride * size_t(count - 1 - j);
            if (indexed) {
                memcpy(line, pixels.data() + width * size_t(j), width);
                continue;
            }
            for (size_t x = 0; x < width; ++x) {
                const size_t at = width * size_t(j) + x;
                // For a translucent palette, the index is looked up here to get the full ARGB
                // word.
                const uint32_t argb = image.palette.empty()
                                          ? reinterpret_cast<const uint32_t *>(pixels.data())[at]
                                          : image.palette[pixels[at]];
                putLE(line + size_t(bytes) * x, argb, bytes); // B G R (A)
            }
        }
        put(out, rows.data(), stride * size_t(count), path);
    }
}

// ---------------------------------------------------------------- raw 16-bit

void writeR16(const bil::Image &image, QIODevice &out, const QString &path)
{
    if (!image.grey16)
        throw bil::Error(
            QStringLiteral("Cannot write \"%1\": raw .r16 files hold 16-bit heightmaps only.")
                .arg(native(path))
                .toStdString());
    const size_t width = size_t(image.width);
    // Each sample takes two bytes and is written little-endian, with no header.
    const int band = bandRows(width * 2, image.height);
    std::vector<uint16_t> levels(width * size_t(band));
    std::vector<char> raw(levels.size() * 2);
    for (int first = 0; first < image.height; first += band) {
        const int count = std::min(band, image.height - first);
        const size_t samples = width * size_t(count);
        image.rows(first, count, levels.data());
        for (size_t i = 0; i < samples; ++i)
            putLE(raw.data() + 2 * i, levels[i], 2);
        put(out, raw.data(), samples * 2, path);
    }
}

} // namespace

// The extension is matched without regard to case, and .tif means a 32-bit float TIFF. Any other
// extension throws an error naming fileName.
bil::ImageType bil::imageTypeOf(const QString &extension, const QString &fileName)
{
    const QString ext = extension.toLower();
    if (ext == u".png") return bil::ImageType::Png;
    if (ext == u".bmp") return bil::ImageType::Bmp;
    if (ext == u".r16") return bil::ImageType::R16;
    if (ext == u".exr") return bil::ImageType::Exr;
    if (ext == u".tif") return bil::ImageType::Tif32;
    throw bil::Error(
        QStringLiteral(
            "Cannot write \"%1\": images are written as .png, .bmp, .r16, .exr or .tif only.")
            .arg(native(fileName))
            .toStdString());
}

void bil::writeImage(bil::ImageType type, const bil::Image &image, QIODevice &out,
                     const QString &path, int threads)
{
    switch (type) {
    case bil::ImageType::Png:
        return writePng(image, out, path, threads);
    case bil::ImageType::Bmp:
        return writeBmp(image, out, path);
    case bil::ImageType::Exr:
    // Both formats need real heights, and the lambda passes the image's floats to their writers
    // unchanged.
    case bil::ImageType::Tif32: {
        if (!image.real)
            throw bil::Error(
                QStringLiteral("Cannot write \"%1\": this type holds heights in metres "
                               "only.")
                    .arg(native(path))
                    .toStdString());
        const auto rows = [&](int first, int count, float *heights) {
            image.rows(first, count, heights);
        };
        if (type == bil::ImageType::Exr)
            return bil::writeExr(image.width, image.height, rows, out, path, threads);
        return bil::writeFloatTiff(image.width, image.height, rows, image.placedAt, out, path,
                                   threads);
    }
    // R16 leaves the switch and reaches the writeR16 call below.
    case bil::ImageType::R16:
        break;
    }
    writeR16(image, out, path);
}
