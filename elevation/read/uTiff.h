#pragma once

// Reading GeoTIFF grids: any sample type, strips or tiles, with the place
// their GeoTIFF keys give.

#include "elevation/read/uReader.h"

#include <QString>

#include <optional>

namespace bil {

// Gives nullopt when the file is not of its kind, and throws bil::Error naming
// the file when it is but cannot be read.
std::optional<GridSource> tiffSource(const QString &path);

} // namespace bil
