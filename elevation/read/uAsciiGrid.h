#pragma once

// Reading ESRI ASCII grids.

#include "elevation/read/uReader.h"

#include <QString>

#include <optional>

namespace bil {

// Gives nullopt when the file is not of its kind, and throws bil::Error naming
// the file when it is but cannot be read.
std::optional<GridSource> asciiGridSource(const QString &path);

} // namespace bil
