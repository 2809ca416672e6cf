#pragma once

// What the TIFF reader and writer share of libtiff: the tags beyond its own,
// and its messages kept per file for our own errors.

#include <QStringList>

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace bil {

// GeoTIFF's tags that place a grid, beyond libtiff's own.
constexpr ttag_t tagPixelScale = 33550, tagTiePoints = 33922, tagTransformation = 34264,
                 tagGeoKeys = 34735, tagGeoDoubles = 34736, tagGeoText = 34737;

// Makes libtiff know GeoTIFF's tags and GDAL's private tag for a band's
// missing-sample value; once per process.
void registerTiffTags();

// The keys of GeoTIFF's key directory that we read and write, all of one
// short each, and the values we give them.
enum class GeoKey : uint16_t
{
    ModelType = 1024,
    RasterType = 1025,
    GeographicType = 2048,
    ProjectedType = 3072
};
constexpr uint16_t modelProjected = 1, modelGeographic = 2;
constexpr uint16_t rasterIsArea = 1, rasterIsPoint = 2;
constexpr uint16_t userDefined = 32767; // a system described key by key, with no code

// The value of key in the file's key directory, where it holds one short;
// a directory that lies about its size gives what lies within it.
std::optional<uint16_t> geoKey(TIFF *tif, GeoKey key);
// Writes a key directory of the keys, one short each, in the order of their
// numbers as GeoTIFF asks.
void setGeoKeys(TIFF *tif, std::vector<std::pair<GeoKey, uint16_t>> keys);

// What libtiff says about one file.
struct TiffMessages
{
    QStringList lines;
    bool failed = false;

    void add(const char *module, const char *format, va_list args);
};

// Handlers for TIFFOpenOptions, user data a TiffMessages: both keep the
// message and return 1, so that nothing reaches libtiff's global handlers.
int onTiffError(TIFF *, void *user, const char *module, const char *format, va_list args);
int onTiffWarning(TIFF *, void *user, const char *module, const char *format, va_list args);

} // namespace bil
