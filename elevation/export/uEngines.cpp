/*
 * Keeps fixed tables of engines and image types, looked up by name without regard to case, and
 * turns an engine into export options, a square size and Unreal's Z scale.
 */
#include "elevation/export/uEngines.h"

#include "elevation/process/uFill.h"

#include <cstdlib>

namespace bil {

const std::vector<Engine> &engines()
{
    // As their documentation gives them.
    static const std::vector<Engine> all{
        {"unreal", "Unreal Engine", "png16", {127, 253, 505, 1009, 2017, 4033, 8129}},
        {"unity", "Unity", "r16", {33, 65, 129, 257, 513, 1025, 2049, 4097}},
        {"godot", "Godot (Terrain3D)", "exr", {}},
        {"blender", "Blender", "exr", {}},
    };
    return all;
}

const Engine *engineNamed(const QString &name)
{
    for (const Engine &e : engines())
        if (name.compare(QLatin1StringView(e.name), Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

void applyEngine(const Engine &engine, bil::ExportOptions &options, bool keepDegrees)
{
    options.sidecar = true;
    options.utm = !keepDegrees;
    // An empty size list means the engine takes any shape, so no square is cut.
    options.squareRegion = !engine.sizes.empty();
    options.noMissing = true;
    options.unityTiles = QLatin1StringView(engine.name) == u"unity";
    // Only a zero fillVoids is replaced, so a distance already set stays.
    if (options.fillVoids == 0) options.fillVoids = defaultFillDistance;
}

int nearestEngineSize(const std::vector<int> &sizes, int longerSide)
{
    // sizes must not be empty, since front() is taken unchecked.
    int best = sizes.front();
    for (const int size : sizes)
        if (std::abs(size - longerSide) <= std::abs(best - longerSide)) best = size;
    return best;
}

const std::vector<ImageKind> &imageKinds()
{
    static const std::vector<ImageKind> kinds{
        {"bmp", QStringLiteral(".bmp"), 8},    {"png", QStringLiteral(".png"), 8},
        {"png16", QStringLiteral(".png"), 16}, {"r16", QStringLiteral(".r16"), 16},
        {"exr", QStringLiteral(".exr"), 32},   {"tif32", QStringLiteral(".tif"), 32}};
    return kinds;
}

std::optional<ImageKind> imageKind(const QString &type)
{
    const QString t = type.toLower();
    // An extension names the first type that writes it: png the 8-bit one.
    for (const ImageKind &kind : imageKinds())
        if (t == QLatin1String(kind.type) || u'.' + t == kind.extension) return kind;
    return std::nullopt;
}

double unrealZScale(const bil::HeightRange &range)
{
    // For heights 0 to 655.35 m: 65535 cm × 128 / 65535 gives 128.
    return (range.highest - range.lowest) * 100 * 128 / 65535;
}

} // namespace bil
