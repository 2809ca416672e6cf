#pragma once

// The game engines and Blender a heightmap is made for: the heightmap type
// each imports best, the square sizes it takes, and the scale its import
// asks for.

#include "elevation/export/uExportOptions.h"

#include <QString>

#include <optional>
#include <vector>

namespace bil {

struct Engine
{
    const char *name;       // as the command line takes it: "unreal"
    const char *title;      // as the window shows it: "Unreal Engine"
    const char *type;       // the image type it imports best, as --type names it
    std::vector<int> sizes; // the square sizes it takes, smallest first; empty: any
};

const std::vector<Engine> &engines();
// The engine of that name, in any case; nullptr for none.
const Engine *engineNamed(const QString &name);

// options as engine's import wants them: its sidecar; square cells on the
// ground, in UTM for a grid in degrees unless keepDegrees; its square sizes
// covering a square on the ground; and no cell without a height, voids
// filled (as far as options say, else the default distance) and the rest
// at the lowest height.
void applyEngine(const Engine &engine, bil::ExportOptions &options, bool keepDegrees);

// Of sizes, the one nearest to a region's longer side; the larger of two as near.
int nearestEngineSize(const std::vector<int> &sizes, int longerSide);

// What an image type writes: the images' extension and the heightmap's depth.
struct ImageKind
{
    const char *type; // as --type names it
    QString extension;
    int heightmapBits;
};
// Every type, as the Save dialog lists them: Bitmap and PNG as always first,
// then the heightmaps engines and GIS take.
const std::vector<ImageKind> &imageKinds();
// The kind of an image type ("png16") or an extension ("tif"), in any case;
// nullopt for anything else.
std::optional<ImageKind> imageKind(const QString &type);

// Unreal's Z scale for a 16-bit heightmap of range: level 0 to 65535 span it,
// a level being Z scale / 128 cm.
double unrealZScale(const bil::HeightRange &range);

} // namespace bil
