#pragma once

// Reading the header beside a BIL, GridFloat or SRTM file: the layout, the
// sample type and where the grid lies.

#include "elevation/read/uReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace bil {

// What the header beside a grid file says: the layout (width 0 where it
// gives no size, or there is no header), and its keywords beyond the layout.
struct Header
{
    GridLayout layout;
    QString path;              // of the header
    bool floatSamples = false; // a .flt holds float32 unless its header says otherwise
    QHash<QByteArray, QByteArray> values;
};
// Reads the header beside path as ReadBILHeader does; throws bil::Error naming
// it when it is there but cannot be opened.
Header readHeader(const QString &path);

// The samples of path as the header and its layout (perhaps the layout
// question's) lay them out, or nullopt for plain 16-bit samples, which are
// read directly. Throws bil::Error naming the key when the header asks for
// what cannot be read.
std::optional<GridSource> headerSource(const QString &path, const Header &header);

// Why the header beside path gives no usable layout, naming the header, and
// the key and value where one is at fault; nullopt where path has no header
// or its header gives a layout.
std::optional<QString> headerLayoutProblem(const QString &path);

// Whether a .prj beside path names a geographic coordinate system.
bool geographicProjection(const QString &path);

// Where a width x height grid named like an SRTM tile lies: N57E011 spans
// 57..58 north and 11..12 east, the cells' centres on its edges; nullopt
// for another name. Throws bil::Error naming the file for a name beyond 90
// degrees of latitude or 180 of longitude.
std::optional<bil::GeoReference> srtmGeoReference(const QString &path, int64_t width,
                                                  int64_t height);

// Where the grid of path lies, as its header, or an SRTM tile's name, says.
std::optional<bil::GeoReference> headerGeoReference(const QString &path, const Header &header);

} // namespace bil
