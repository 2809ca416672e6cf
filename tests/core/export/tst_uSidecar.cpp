// The sidecar beside a heightmap: its scales, place and import choices.
#include "elevation/export/uSidecar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// A cell in degrees is measured on the ground where it lies: at 57 degrees
// north a 3-second cell is about 92.6 m from north to south but 50.4 m
// across on a sphere, 92.80 m and 50.64 m on the WGS 84 ellipsoid.
TEST(Sidecar, ACellInDegreesIsMeasuredInMetresWhereItLies)
{
    bil::HeightmapFacts facts;
    facts.width = facts.height = 1201;
    const double cell = 3.0 / 3600;
    facts.geo = bil::GeoReference{11 - cell / 2, 57 + cell * 600.5, cell, cell, true};
    const bil::Spacing s = bil::spacingOf(facts);
    EXPECT_EQ(s.units, "m");
    EXPECT_NEAR(s.y, 92.80, 0.01);
    EXPECT_NEAR(s.x, 50.64, 0.01);
}

// A sidecar names the coordinate system where it is known, and where the
// heightmap's outer edges lie.
TEST(Sidecar, ItNamesTheCoordinateSystemAndTheBounds)
{
    bil::HeightmapFacts facts;
    facts.width = 4;
    facts.height = 2;
    facts.geo = bil::GeoReference{600000, 6400000, 30, 30, false, 32632};
    facts.range = {100, 200};
    const QJsonObject json = QJsonDocument::fromJson(bil::sidecarJson(facts)).object();
    EXPECT_EQ(json[u"epsg"].toInt(), 32632);
    EXPECT_EQ(json[u"bounds"].toArray(), (QJsonArray{600000, 6399940, 600120, 6400000}));
    EXPECT_EQ(json[u"spacing_units"].toString(), "map units");
}

// Beside the scales, a sidecar gives every choice the imports ask for and
// the files a script opens: the heightmap and the texture beside it.
TEST(Sidecar, ItGivesEveryImportChoiceAndTheFiles)
{
    bil::HeightmapFacts facts;
    facts.width = 65;
    facts.height = 49;
    facts.range = {-20, 300};
    facts.heightmapFile = QStringLiteral("t%2.-ht.png");
    facts.textureFile = QStringLiteral("t%2.-tx.png");
    const QJsonObject json = QJsonDocument::fromJson(bil::sidecarJson(facts)).object();
    EXPECT_EQ(json[u"heightmap"].toString(), "t%2.-ht.png");
    EXPECT_EQ(json[u"texture"].toString(), "t%2.-tx.png");
    const QJsonArray size{65, 49};
    const struct
    {
        const char *engine, *key;
        QJsonValue value;
    } expected[] = {
        {"unreal", "resolution", size},
        {"unity", "heightmap_resolution", 65},
        {"unity", "depth", "Bit 16"},
        {"unity", "byte_order", "Windows"},
        {"unity", "flip_vertically", true},
        {"unity", "terrain_size", QJsonArray{64, 320, 48}},
        {"terrain3d", "height_file_name", "t%2.-ht.png"},
        {"terrain3d", "color_file_name", "t%2.-tx.png"},
        {"terrain3d", "r16_size", size},
        {"terrain3d", "r16_range", QJsonArray{0, 1}},
        {"blender", "vertices", size},
        {"blender", "subdivisions", QJsonArray{64, 48}},
        {"blender", "mid_level", 20.0 / 320},
        {"blender", "midlevel", 20.0 / 320},
        {"blender", "strength", 320},
        {"blender", "direction", "Z"},
        {"blender", "texture_coords", "UV"},
        {"blender", "interpolation", "Closest"},
        {"blender", "use_interpolation", false},
        {"blender", "extension", "EXTEND"},
        {"blender", "use_clamp", false},
        {"blender", "color_space", "Non-Color"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(json[QLatin1StringView(e.engine)][QLatin1StringView(e.key)], e.value)
            << e.engine << '.' << e.key;
}
