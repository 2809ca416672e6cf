#include "elevation/export/uSidecar.h"

#include "elevation/export/uEngines.h"
#include "elevation/grid/uPaths.h"
#include "elevation/process/uReproject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

QJsonArray pair(double a, double b)
{
    return QJsonArray{a, b};
}

} // namespace

namespace bil {

Spacing spacingOf(const HeightmapFacts &facts)
{
    if (!facts.geo) return {1, 1, QStringLiteral("cells")};
    const bil::GeoReference &g = *facts.geo;
    if (!g.geographic) return {g.cellWidth, g.cellHeight, QStringLiteral("map units")};
    const double middle = g.top - g.cellHeight * facts.height / 2;
    const auto [north, east] = bil::metresPerDegree(middle);
    return {g.cellWidth * east, g.cellHeight * north, QStringLiteral("m")};
}

QByteArray sidecarJson(const HeightmapFacts &facts)
{
    const Spacing s = spacingOf(facts);
    const double low = facts.range.lowest, high = facts.range.highest, span = high - low;
    const double width = (facts.width - 1) * s.x, length = (facts.height - 1) * s.y;
    const QJsonArray size{facts.width, facts.height};

    QJsonObject root;
    if (!facts.heightmapFile.isEmpty()) root[u"heightmap"] = facts.heightmapFile;
    if (!facts.textureFile.isEmpty()) root[u"texture"] = facts.textureFile;
    if (!facts.maps.empty()) {
        QJsonObject maps;
        for (const auto &[file, holds] : facts.maps)
            maps[file] = holds;
        root[u"maps"] = maps;
    }
    root[u"size"] = size;
    root[u"spacing"] = pair(s.x, s.y);
    root[u"spacing_units"] = s.units;
    root[u"height_range_m"] = pair(low, high);
    const bool metres = facts.levels == 0;
    root[u"heights"] =
        metres ? QStringLiteral("metres") : QStringLiteral("levels 0..%1").arg(facts.levels);
    if (facts.geo) {
        const bil::GeoReference &g = *facts.geo;
        root[u"coordinates"] =
            g.geographic ? QStringLiteral("longitude, latitude") : QStringLiteral("map x, y");
        if (g.epsg) root[u"epsg"] = g.epsg;
        // West, south, east, north of the samples' outer edges.
        root[u"bounds"] = QJsonArray{g.left, g.top - g.cellHeight * facts.height,
                                     g.left + g.cellWidth * facts.width, g.top};
    }
    // Unreal: 1 unit is 1 cm; a level is Z scale / 128 cm, level 32768 lies at Z location.
    // The import dialog takes the resolution from the file and offers it.
    const double zScale = unrealZScale(facts.range);
    root[u"unreal"] = QJsonObject{{QStringLiteral("x_scale"), s.x * 100},
                                  {QStringLiteral("y_scale"), s.y * 100},
                                  {QStringLiteral("z_scale"), zScale},
                                  {QStringLiteral("z_location"), low * 100 + 256 * zScale},
                                  {QStringLiteral("resolution"), size}};
    // Unity spreads 0..65535 over the terrain's height from its position.
    // Import Raw reads the first row as the south edge; ours is the north.
    root[u"unity"] = QJsonObject{{QStringLiteral("width"), width},
                                 {QStringLiteral("length"), length},
                                 {QStringLiteral("height"), span},
                                 {QStringLiteral("y_position"), low},
                                 {QStringLiteral("terrain_size"), QJsonArray{width, span, length}},
                                 {QStringLiteral("heightmap_resolution"), facts.width},
                                 {QStringLiteral("depth"), QStringLiteral("Bit 16")},
                                 {QStringLiteral("byte_order"), QStringLiteral("Windows")},
                                 {QStringLiteral("flip_vertically"), true}};
    // Terrain3D and Blender take heights in metres as they are, and levels
    // scaled to the range from its lowest. Terrain3D reads a raw file's levels
    // over r16_range, so 0..1 keeps that rule.
    root[u"terrain3d"] = QJsonObject{{QStringLiteral("vertex_spacing"), s.x},
                                     {QStringLiteral("import_scale"), metres ? 1.0 : span},
                                     {QStringLiteral("height_offset"), metres ? 0.0 : low},
                                     {QStringLiteral("height_file_name"), facts.heightmapFile},
                                     {QStringLiteral("color_file_name"), facts.textureFile},
                                     {QStringLiteral("r16_range"), pair(0, 1)},
                                     {QStringLiteral("r16_size"), size}};
    // Blender's Displace is right only when each vertex reads its own pixel
    // as it is: Closest, Extend, no clamp of negative heights, no colour
    // conversion. Names as in Blender's Python API.
    const double midLevel = metres || span == 0 ? 0.0 : -low / span;
    root[u"blender"] =
        QJsonObject{{QStringLiteral("size_x"), width},
                    {QStringLiteral("size_y"), length},
                    {QStringLiteral("strength"), metres ? 1.0 : span},
                    {QStringLiteral("midlevel"), midLevel},
                    {QStringLiteral("mid_level"), midLevel},
                    {QStringLiteral("vertices"), size},
                    {QStringLiteral("subdivisions"), QJsonArray{facts.width - 1, facts.height - 1}},
                    {QStringLiteral("direction"), QStringLiteral("Z")},
                    {QStringLiteral("texture_coords"), QStringLiteral("UV")},
                    {QStringLiteral("interpolation"), QStringLiteral("Closest")},
                    {QStringLiteral("use_interpolation"), false},
                    {QStringLiteral("extension"), QStringLiteral("EXTEND")},
                    {QStringLiteral("use_clamp"), false},
                    {QStringLiteral("color_space"), QStringLiteral("Non-Color")}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString sidecarName(const QString &heightmap)
{
    return heightmap.left(extensionStart(heightmap)) + QStringLiteral(".json");
}

} // namespace bil
