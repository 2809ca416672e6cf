#pragma once

// Reading several tiles as one grid.

#include "elevation/read/uLoad.h"

#include <QStringList>

#include <optional>

namespace bil {

// The tiles of paths as one grid: they must lie in one coordinate system on
// one lattice of cells of one size. Rows and columns that neighbours share
// are read once, the first named tile's where they differ; cells no tile
// covers are missing. A headerless tile takes its place from an SRTM name;
// the layout question is asked once for tiles that would get the same one.
// Nullopt when the question was cancelled; a mosaic beyond memory is refused
// naming the files. Throws bil::Error naming the files
// when the tiles do not fit together or one cannot be read.
std::optional<Grid> loadMosaic(const QStringList &paths, const LoadCallbacks &callbacks);

} // namespace bil
