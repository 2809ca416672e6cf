/*
 * Writes heights as a float GeoTIFF through libtiff, whose file calls go to a QIODevice through
 * the Device callbacks, with offsets counted from where the device stood. The tags are set first.
 * Then strips of 16 rows are rendered, predicted and zlib-deflated on several threads, and handed
 * to TIFFWriteRawStrip in strip order. The directory is written last. A failure is reported with
 * the device's own reason first, else libtiff's messages.
 */
#include "elevation/encode/uTiffWriter.h"

#include "elevation/grid/uBands.h"
#include "elevation/grid/uPaths.h"
#include "elevation/read/uTiffSupport.h"

#include <QFile>

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The export's file, written through the device from where it stood; the
// first failure is kept, to be named instead of libtiff's account of it.
struct Device
{
    QIODevice &out;
    const qint64 start;
    QString failure;

    // Keeps only the first device error, since later ones follow from it; the -1 is libtiff's sign
    // of a failed call.
    tmsize_t failed()
    {
        if (failure.isEmpty()) failure = out.errorString();
        return -1;
    }
};

tmsize_t readDevice(thandle_t handle, void *in, tmsize_t size)
{
    auto *d = static_cast<Device *>(handle);
    const qint64 n = d->out.read(static_cast<char *>(in), size);
    return n < 0 ? d->failed() : tmsize_t(n);
}

tmsize_t writeDevice(thandle_t handle, void *bytes, tmsize_t size)
{
    auto *d = static_cast<Device *>(handle);
    // QIODevice::write may take fewer bytes than asked, so it loops. A result of zero or less
    // counts as a failure, so the loop cannot spin forever.
    for (tmsize_t done = 0; done < size;) {
        const qint64 n = d->out.write(static_cast<const char *>(bytes) + done, size - done);
        if (n <= 0) return d->failed();
        done += tmsize_t(n);
    }
    return size;
}

toff_t seekDevice(thandle_t handle, toff_t offset, int whence)
{
    auto *d = static_cast<Device *>(handle);
    // SEEK_SET is taken from start and the result is returned less start, so the TIFF's offsets
    // begin where the device stood. For example, with start 100, seeking to 8 moves to 108 and
    // returns 8.
    const qint64 base = whence == SEEK_CUR   ? d->out.pos()
                        : whence == SEEK_END ? d->out.size()
                                             : d->start;
    if (!d->out.seek(base + qint64(offset))) return toff_t(d->failed());
    return toff_t(d->out.pos() - d->start);
}

// Does nothing, so the caller's device stays open after TIFFClose.
int closeDevice(thandle_t)
{
    return 0;
}

toff_t sizeOfDevice(thandle_t handle)
{
    auto *d = static_cast<Device *>(handle);
    // Bytes before start are not counted, to match the offsets seekDevice gives.
    return toff_t(d->out.size() - d->start);
}

// The place and coordinate system: pixel scale, the tie point of the upper
// left corner, and the keys naming the model.
void writeGeoreference(TIFF *tif, const bil::GeoReference &g)
{
    double scale[3] = {g.cellWidth, g.cellHeight, 0};
    // Ties pixel (0, 0) to the model point (left, top).
    double tiePoint[6] = {0, 0, 0, g.left, g.top, 0};
    TIFFSetField(tif, bil::tagPixelScale, 3, scale);
    TIFFSetField(tif, bil::tagTiePoints, 6, tiePoint);
    std::vector<std::pair<bil::GeoKey, uint16_t>> keys = {
        {bil::GeoKey::RasterType, bil::rasterIsArea}};
    if (g.geographic) {
        constexpr uint16_t wgs84 = 4326;
        keys.push_back({bil::GeoKey::ModelType, bil::modelGeographic});
        keys.push_back({bil::GeoKey::GeographicType, g.epsg ? uint16_t(g.epsg) : wgs84});
    } else {
        keys.push_back({bil::GeoKey::ModelType, bil::modelProjected});
        // A projected grid without an EPSG code gets no projected type key, only the model type.
        if (g.epsg) keys.push_back({bil::GeoKey::ProjectedType, uint16_t(g.epsg)});
    }
    bil::setGeoKeys(tif, std::move(keys));
}

// libtiff's floating-point predictor on one row of width floats, into out
// (4 * width bytes): the floats' bytes in planes, the most significant
// first, then each byte less the one before it along the row.
void predictFloats(const float *row, size_t width, uint8_t *out)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(row);
    constexpr bool little = std::endian::native == std::endian::little;
    // On a little-endian machine byte 3 is the most significant, so it goes to plane 0. With width
    // 2, float i's top byte lands at out[i] and its lowest at out[6 + i].
    for (size_t i = 0; i < width; ++i)
        for (size_t b = 0; b < 4; ++b)
            out[(little ? 3 - b : b) * width + i] = bytes[4 * i + b];
    // Runs backwards so that each byte has the unchanged byte before it subtracted. The difference
    // spans the planes' joins, and out[0] stays as it is.
    for (size_t k = 4 * width; k-- > 1;)
        out[k] = uint8_t(out[k] - out[k - 1]);
}

} // namespace

namespace bil {

void writeFloatTiff(int width, int height,
                    const std::function<void(int first, int count, float *heights)> &rows,
                    const std::optional<bil::GeoReference> &geo, QIODevice &out,
                    const QString &path, int threads)
{
    registerTiffTags();
    // The start is taken before libtiff writes anything, so every later offset is relative to it.
    Device device{out, out.pos(), {}};
    TiffMessages messages;
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(
        TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onTiffWarning, &messages);
    TIFF *tif = TIFFClientOpenExt(QFile::encodeName(path).constData(), "w", &device, readDevice,
                                  writeDevice, seekDevice, closeDevice, sizeOfDevice, nullptr,
                                  nullptr, options.get());
    // Throws. The device's failure is named first, else libtiff's messages, else the message ends
    // with a plain period.
    const auto fail = [&](const QString &doing) {
        throw bil::Error(
            QStringLiteral("Cannot write \"%1\": %2%3")
                .arg(nativePath(path), doing,
                     !device.failure.isEmpty() ? QStringLiteral(": ") + device.failure
                     : messages.lines.isEmpty()
                         ? QStringLiteral(".")
                         : QStringLiteral(": ") + messages.lines.join(QStringLiteral("; ")))
                .toStdString());
    };
    if (!tif) fail(QStringLiteral("libtiff cannot start the file"));
    // Put in place only after the null check, so that TIFFClose also runs when a later step
    // throws.
    const std::unique_ptr<TIFF, void (*)(TIFF *)> closing(tif, TIFFClose);
    constexpr uint32_t stripRows = 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(32));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_FLOATINGPOINT));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, stripRows);
    // Names NaN, which rows writes for missing heights, as GDAL's nodata value.
    TIFFSetField(tif, TIFFTAG_GDAL_NODATA, "nan");
    if (geo) writeGeoreference(tif, *geo);

    // The strips are predicted and deflated on every core, each by itself
    // as libtiff would on one, and written in their order.
    const int strips = int((int64_t(height) + stripRows - 1) / stripRows);
    bil::shareTasksInOrder(
        strips,
        [&] {
            // Each worker has its own compressor and buffers, reused from strip to strip.
            return [&,
                    deflater =
                        std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)>(
                            libdeflate_alloc_compressor(1), libdeflate_free_compressor),
                    strip = std::vector<float>(size_t(width) * stripRows),
                    predicted = std::vector<uint8_t>(size_t(width) * stripRows * sizeof(float))](
                       int s) mutable {
                // libdeflate_alloc_compressor returns null when it cannot allocate.
                if (!deflater) throw std::bad_alloc();
                const int first = s * int(stripRows);
                // Only the last strip is short. For example, with height 100 and s = 6, first is
                // 96 and count is 4.
                const int count = std::min(int(stripRows), height - first);
                rows(first, count, strip.data());
                for (int r = 0; r < count; ++r)
                    predictFloats(strip.data() + size_t(r) * size_t(width), size_t(width),
                                  predicted.data() + size_t(r) * size_t(width) * 4);
                const size_t bytes = size_t(count) * size_t(width) * 4;
                // Sized to libdeflate's bound so the compression cannot run out of room. Its zlib
                // wrapper is what ADOBE_DEFLATE strips hold.
                std::vector<uint8_t> deflated(
                    libdeflate_zlib_compress_bound(deflater.get(), bytes));
                deflated.resize(libdeflate_zlib_compress(deflater.get(), predicted.data(), bytes,
                                                         deflated.data(), deflated.size()));
                return deflated;
            };
        },
        [&, index = uint32_t(0)](std::vector<uint8_t> &&bytes) mutable {
            // index counts the strips as they arrive, so each block of bytes goes to its own strip
            // number. messages.failed catches errors that libtiff only reports through its
            // handler.
            if (TIFFWriteRawStrip(tif, index++, bytes.data(), tmsize_t(bytes.size())) !=
                    tmsize_t(bytes.size()) ||
                messages.failed)
                fail(QStringLiteral("libtiff cannot write its samples"));
        },
        threads);
    // The directory, with the tags and the strips' offsets, is written only after every strip. The
    // device's failure is checked as well, since libtiff may not pass it on.
    if (!TIFFWriteDirectory(tif) || messages.failed || !device.failure.isEmpty())
        fail(QStringLiteral("libtiff cannot finish the file"));
}

} // namespace bil
