// Blender itself, headless, builds the exported terrain from its sidecar with
// resources/relieva_blender.py; every displaced vertex must stand at the
// input's height as GDAL reads it, and the grid must span the sidecar's size.

#include "tests/support/gdalTools.h"
#include "tests/support/gridFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

struct Point
{
    double x, y, z;
};

// "x y z" lines, as GDAL's XYZ driver and the Blender check script write them.
std::vector<Point> readPoints(const QByteArray &text)
{
    std::vector<Point> points;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() == 3) points.push_back({f[0].toDouble(), f[1].toDouble(), f[2].toDouble()});
    }
    return points;
}

struct Grid
{
    const char *name;
    const char *header; // an ASCII grid's header, without nrows and ncols
    const char *type;   // the GeoTIFF's sample type
    const char *srs;
    int columns, rows;
    double (*height)(int x, int y);
};

// Smooth relief with a tilt, some of it below zero.
double hills(int x, int y)
{
    return 420 + 310 * std::sin(x * 0.17) * std::cos(y * 0.23) + 3.7 * x - 2.1 * y +
           double((x * 31 + y * 17) % 11) / 8;
}
double coast(int x, int y)
{
    return std::round(-35 + 140 * std::sin(x * 0.21 + 0.4) * std::sin(y * 0.19 + 0.2) + 2.5 * y);
}

const Grid grids[] = {
    {"degrees 57N Float32", "xllcorner 11.0\nyllcorner 57.0\ncellsize 0.000833333333333\n",
     "Float32", "EPSG:4326", 65, 49, hills},
    {"UTM 32N Int16", "xllcorner 600000\nyllcorner 6400000\ncellsize 25\n", "Int16", "EPSG:32632",
     41, 30, coast},
};

struct Output
{
    const char *type;
    QStringList arguments; // besides --export and the files
    const char *extension;
    bool levels; // 16-bit levels over the range, else metres
};

const Output outputs[] = {
    // Kept in degrees, so that the vertices stand where the input's samples do.
    {"exr", {"--engine", "blender", "--keep-degrees"}, ".exr", false},
    {"png16", {"--type", "png16", "--sidecar"}, ".png", true},
};

class BlenderImport : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    // A GeoTIFF that GDAL writes from an ASCII grid of the grid's heights.
    void makeGeoTiff(const Grid &g, const QString &tif)
    {
        writeFile(path(tif + ".asc"), esriAsciiGrid(g.columns, g.rows, g.header, [&](int x, int y) {
                      return QByteArray::number(g.height(x, y), 'f', 3);
                  }));
        runTool({"gdal_translate", "-q", "-ot", g.type, "-a_srs", g.srs, tif + ".asc", tif},
                dir.path());
    }

    // Runs a program here with HOME here too, for Blender writes its settings there.
    QByteArray run(const QString &program, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(program, arguments);
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            ADD_FAILURE() << program.toStdString() << ' ' << arguments.join(' ').toStdString()
                          << " failed: " << p.errorString().toStdString() << '\n'
                          << p.readAllStandardError().toStdString()
                          << p.readAllStandardOutput().toStdString();
        return p.readAllStandardOutput();
    }
};

// Each vertex of Blender's displaced grid lies at the height of its own
// sample, within 1 mm from a float EXR and within half a level (plus float
// rounding at that height) from a 16-bit PNG; the grid spans size_x, size_y.
TEST_F(BlenderImport, EveryVertexStandsAtItsSampleHeight)
{
    ASSERT_TRUE(dir.isValid());
    std::printf("| grid | type | vertices | max |dz| (m) | tolerance (m) |\n"
                "|---|---|---|---|---|\n");
    for (const Grid &g : grids) {
        const QString tif = QStringLiteral("in%1.tif").arg(&g - grids);
        makeGeoTiff(g, tif);
        runTool({"gdal_translate", "-q", "-of", "XYZ", tif, tif + ".xyz"}, dir.path());
        QFile xyz(path(tif + ".xyz"));
        ASSERT_TRUE(xyz.open(QIODevice::ReadOnly));
        const std::vector<Point> reference = readPoints(xyz.readAll());
        ASSERT_EQ(reference.size(), size_t(g.columns) * g.rows);

        for (const Output &o : outputs) {
            SCOPED_TRACE(std::string(g.name) + ", " + o.type);
            const QString stem = QStringLiteral("out%1%2").arg(&g - grids).arg(o.type);
            run(RELIEVA_EXECUTABLE,
                QStringList{"--export", stem + o.extension} + o.arguments + QStringList{tif});
            const QString sidecar = path(stem + ".-ht.json");
            QFile sc(sidecar);
            ASSERT_TRUE(sc.open(QIODevice::ReadOnly)) << sidecar.toStdString();
            const QJsonObject json = QJsonDocument::fromJson(sc.readAll()).object();
            const QJsonObject b = json[u"blender"].toObject();
            EXPECT_EQ(json[u"heightmap"].toString(), stem + ".-ht" + o.extension);
            EXPECT_EQ(json[u"texture"].toString(), stem + ".-tx.png");

            const QString csv = path(stem + ".vertices");
            run("blender", {"-b", "--factory-startup", "--python-exit-code", "1", "--python",
                            QStringLiteral(RELIEVA_SOURCE_DIR "/tests/blender_vertices.py"), "--",
                            QStringLiteral(RELIEVA_SOURCE_DIR "/resources"), sidecar, csv});
            QFile out(csv);
            ASSERT_TRUE(out.open(QIODevice::ReadOnly));
            const std::vector<Point> vertices = readPoints(out.readAll());
            ASSERT_EQ(vertices.size(), reference.size());

            const QJsonArray range = json[u"height_range_m"].toArray();
            const double span = range[1].toDouble() - range[0].toDouble();
            double worst = 0, highest = 0;
            double minX = std::numeric_limits<double>::max(), maxX = -minX, minY = minX,
                   maxY = -minX;
            for (size_t i = 0; i < vertices.size(); ++i) {
                worst = std::max(worst, std::abs(vertices[i].z - reference[i].z));
                highest = std::max(highest, std::abs(reference[i].z));
                minX = std::min(minX, vertices[i].x);
                maxX = std::max(maxX, vertices[i].x);
                minY = std::min(minY, vertices[i].y);
                maxY = std::max(maxY, vertices[i].y);
            }
            // Blender computes in 32-bit floats.
            const double floatRounding = highest * std::ldexp(1.0, -23);
            const double tolerance = o.levels ? span / 65535 / 2 + floatRounding : 1e-3;
            EXPECT_LE(worst, tolerance);
            EXPECT_NEAR(maxX - minX, b[u"size_x"].toDouble(), 1e-3 + floatRounding);
            EXPECT_NEAR(maxY - minY, b[u"size_y"].toDouble(), 1e-3 + floatRounding);
            std::printf("| %s | %s | %d x %d | %.6f | %.6f |\n", g.name, o.type, g.columns, g.rows,
                        worst, tolerance);
        }
    }
    std::fflush(stdout);
}

} // namespace
