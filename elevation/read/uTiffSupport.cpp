/*
 * Teaches libtiff GeoTIFF's placing tags and GDAL's missing-sample tag through a tag extender that
 * then calls whatever extender was installed before it. It also reads and writes the GeoTIFF key
 * directory as runs of four shorts, and gathers libtiff's errors and warnings into a TiffMessages
 * for each file. registerTiffTags has to run before a file is opened, or its tags are not merged
 * into it. The handlers take that TiffMessages as their user data: an error also sets its failed
 * flag, while a warning only records the line.
 */
#include "elevation/read/uTiffSupport.h"

#include <algorithm>
#include <cstdio>

namespace {

// The extender that was in place before ours; it is called after our tags are merged, so tags that
// others register still get merged.
TIFFExtendProc parentExtender = nullptr;

void extendTags(TIFF *tif)
{
    // Array tags pass their count, so TIFFGetField gives a count and a pointer, as geoKey expects;
    // the text tags give only the string.
    static const TIFFFieldInfo tags[] = {
        {bil::tagPixelScale, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, true, true,
         const_cast<char *>("GeoPixelScale")},
        {bil::tagTiePoints, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, true, true,
         const_cast<char *>("GeoTiePoints")},
        {bil::tagTransformation, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, true,
         true, const_cast<char *>("GeoTransformationMatrix")},
        {bil::tagGeoKeys, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, FIELD_CUSTOM, true, true,
         const_cast<char *>("GeoKeyDirectory")},
        {bil::tagGeoDoubles, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, true, true,
         const_cast<char *>("GeoDoubleParams")},
        {bil::tagGeoText, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, true, false,
         const_cast<char *>("GeoASCIIParams")},
        // GDAL keeps a band's missing-sample value as text in a private tag.
        {TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, true, false,
         const_cast<char *>("GDALNoDataValue")}};
    TIFFMergeFieldInfo(tif, tags, std::size(tags));
    if (parentExtender) parentExtender(tif);
}

} // namespace

namespace bil {

void registerTiffTags()
{
    // A static's initializer runs once even with concurrent callers, so the extender is installed
    // once and never chains to itself.
    static const bool registered = [] {
        parentExtender = TIFFSetTagExtender(extendTags);
        return true;
    }();
    (void)registered;
}

std::optional<uint16_t> geoKey(TIFF *tif, GeoKey key)
{
    uint16_t count = 0;
    const uint16_t *directory = nullptr;
    // Fewer than four shorts leaves no header to read the key count from.
    if (!TIFFGetField(tif, tagGeoKeys, &count, &directory) || !directory || count < 4)
        return std::nullopt;
    // A header of four shorts, the last the number of keys; then four shorts
    // a key: its number, where its value is (0: in the fourth short), how
    // many values, the value.
    const int keys = std::min<int>(directory[3], (count - 4) / 4);
    // Only whole entries after the header are visited: a header claiming 10 keys in a 20-short
    // directory gives min(10, 4) = 4.
    for (int k = 0; k < keys; ++k) {
        const uint16_t *entry = directory + 4 + 4 * k;
        // Only a key held inline as a single short gives a value; one kept in the double or text
        // tags gives nullopt, as an absent key does.
        if (entry[0] == uint16_t(key))
            return entry[1] == 0 && entry[2] == 1 ? std::optional(entry[3]) : std::nullopt;
    }
    return std::nullopt;
}

void setGeoKeys(TIFF *tif, std::vector<std::pair<GeoKey, uint16_t>> keys)
{
    // Pairs sort by key first, so entries follow ascending key numbers; a repeated key is written
    // twice.
    std::sort(keys.begin(), keys.end());
    // Version 1, revision 1.0.
    std::vector<uint16_t> directory = {1, 1, 0, uint16_t(keys.size())};
    for (const auto &[key, value] : keys)
        directory.insert(directory.end(), {uint16_t(key), 0, 1, value});
    TIFFSetField(tif, tagGeoKeys, uint16_t(directory.size()), directory.data());
}

void TiffMessages::add(const char *module, const char *format, va_list args)
{
    char text[1024];
    // Longer messages are cut to 1023 characters, and vsnprintf always ends the text.
    std::vsnprintf(text, sizeof text, format, args);
    lines << (module && *module ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module),
                                                               QString::fromLocal8Bit(text))
                                : QString::fromLocal8Bit(text));
}

int onTiffError(TIFF *, void *user, const char *module, const char *format, va_list args)
{
    auto *messages = static_cast<TiffMessages *>(user);
    messages->add(module, format, args);
    // Any error marks the file failed, even where libtiff goes on reading.
    messages->failed = true;
    return 1;
}

int onTiffWarning(TIFF *, void *user, const char *module, const char *format, va_list args)
{
    static_cast<TiffMessages *>(user)->add(module, format, args);
    return 1;
}

} // namespace bil
