// The command line: its arguments parsed directly, and the built program run
// as a separate process without any display, its images compared pixel for
// pixel with what the export routine writes in this process.
#include "cli/uCliExport.h"
#include "cli/uCliOptions.h"
#include "elevation/export/uEngines.h"
#include "elevation/export/uExport.h"
#include "elevation/process/uFill.h"
#include "elevation/read/uLoad.h"

#include "tests/support/fileBytes.h"
#include "tests/support/fullDisk.h"
#include "tests/support/gdalTools.h"
#include "tests/support/gridFiles.h"
#include "tests/support/reference_smooth.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds an argv as ParseCommandLine takes it: the program's name first, then each argument
// decoded from UTF-8. The cases below therefore list only what follows the name.
QStringList arguments(std::initializer_list<const char *> list)
{
    QStringList result{QStringLiteral("relieva")};
    for (const char *a : list)
        result << QString::fromUtf8(a);
    return result;
}

// ==================================================================== parsing

TEST(CliParse, OptionsBecomeTheExportsSettings)
{
    // Each case has a name for the trace, an argument list, and the CliOptions the parse must
    // give. A field a case does not set keeps CliOptions' default, so each expectation states only
    // what its arguments change.
    const struct
    {
        const char *name;
        QStringList args;
        CliOptions expected;
    } cases[] = {
        {"defaults", arguments({"-o", "out.png", "N57E011.hgt"}),
         [] {
             // No --type is given, so the extension stays at its default even though the name ends
             // in .png, and every export setting keeps its default.
             CliOptions o;
             o.output = "out.png";
             o.inputs = QStringList{"N57E011.hgt"};
             return o;
         }()},
        {"everything, several inputs into a folder",
         arguments({"--export", "tiles", "--type", "png16", "--smooth", "3", "--crop", "1,2,30,40",
                    "--common-range", "--world-file", "--layout", "1201,1201,be,-9999", "--colors",
                    RELIEVA_SOURCE_DIR "/RELIEVA.txt", "-q", "a.bil", "b.bil"}),
         [] {
             // A name without an extension, with two inputs, makes the output a folder. --type
             // png16 shows only as 16 heightmap bits, and the be of --layout 1201,1201,be,-9999
             // shows as bigEndian true.
             CliOptions o;
             o.output = "tiles";
             o.outputIsFolder = true;
             o.inputs = QStringList{"a.bil", "b.bil"};
             o.radius = 3;
             o.crop = CliCrop{1, 2, 30, 40};
             o.exportOptions.heightmapBits = 16;
             o.exportOptions.worldFiles = true;
             o.commonRange = true;
             o.layout = CliLayout{1201, 1201, true, -9999};
             o.colors = RELIEVA_SOURCE_DIR "/RELIEVA.txt";
             o.quiet = true;
             return o;
         }()},
        {"fixed range, type from the name",
         arguments({"--export=t.BMP", "--range=-100,2000", "--layout", "10,20,le,0", "t.raw"}),
         [] {
             // The = form takes its value in the same argument. The name is kept as given, upper
             // case and all, while the extension is lower-cased to .bmp. The le of the layout
             // shows as bigEndian false.
             CliOptions o;
             o.output = "t.BMP";
             o.extension = ".bmp";
             o.inputs = QStringList{"t.raw"};
             o.exportOptions.range = bil::HeightRange{-100, 2000};
             o.layout = CliLayout{10, 20, false, 0};
             return o;
         }()},
        {"type adds the extension", arguments({"-o", "terrain", "--type", "bmp", "t.hgt"}),
         [] {
             // The type appends its own extension to a name that has none: terrain becomes
             // terrain.bmp.
             CliOptions o;
             o.output = "terrain.bmp";
             o.extension = ".bmp";
             o.inputs = QStringList{"t.hgt"};
             return o;
         }()},
        {"a raw heightmap resampled",
         arguments({"-o", "t", "--type", "r16", "--size", "4033x2017", "--resample", "Bilinear",
                    "t.hgt"}),
         [] {
             // The r16 type gives both the .r16 extension and 16 bits. --size 4033x2017 sets the
             // width, then the height, and --resample Bilinear selects bilinear resampling.
             CliOptions o;
             o.output = "t.r16";
             o.extension = ".r16";
             o.inputs = QStringList{"t.hgt"};
             o.exportOptions.heightmapBits = 16;
             o.exportOptions.width = 4033;
             o.exportOptions.height = 2017;
             o.exportOptions.resampling = bil::Resampling::Bilinear;
             return o;
         }()},
        {"an engine's type and sizes", arguments({"-o", "t", "--engine", "Unity", "t.hgt"}),
         [] {
             // --engine Unity alone picks the .r16 type and turns on the sidecar, UTM, a square
             // region, no missing samples and the default fill distance. The parse must give each
             // of these without its own option.
             CliOptions o;
             o.output = "t.r16";
             o.extension = ".r16";
             o.inputs = QStringList{"t.hgt"};
             o.exportOptions.heightmapBits = 16;
             o.engine = bil::engineNamed("unity");
             o.exportOptions.sidecar = true;
             o.exportOptions.utm = true;
             o.exportOptions.squareRegion = true;
             o.exportOptions.noMissing = true;
             o.exportOptions.fillVoids = bil::defaultFillDistance;
             return o;
         }()},
        {"an engine keeping degrees and its own fill distance",
         arguments({"-o", "t.exr", "--engine", "godot", "--keep-degrees", "--fill-voids", "20",
                    "t.hgt"}),
         [] {
             // --keep-degrees leaves utm false even for an engine, and --fill-voids 20 replaces
             // the default distance. Godot's .exr gives 32 bits, and unlike the Unity case no
             // square region is expected.
             CliOptions o;
             o.output = "t.exr";
             o.extension = ".exr";
             o.inputs = QStringList{"t.hgt"};
             o.exportOptions.heightmapBits = 32;
             o.engine = bil::engineNamed("godot");
             o.exportOptions.sidecar = true;
             o.exportOptions.noMissing = true;
             o.exportOptions.fillVoids = 20;
             return o;
         }()},
        {"UTM with every place transformed exactly",
         arguments({"-o", "t.png", "--utm", "--exact-transform", "t.hgt"}),
         [] {
             // --exact-transform goes with --utm here; the usage cases below refuse it alone and
             // with --keep-degrees.
             CliOptions o;
             o.output = "t.png";
             o.extension = ".png";
             o.inputs = QStringList{"t.hgt"};
             o.exportOptions.utm = true;
             o.exportOptions.exactTransform = true;
             return o;
         }()},
        {"a folder by its slash", arguments({"-o", "tiles/", "t.hgt"}),
         [] {
             // A trailing slash alone makes a folder, even for one input, and the output name
             // keeps its slash.
             CliOptions o;
             o.output = "tiles/";
             o.outputIsFolder = true;
             o.inputs = QStringList{"t.hgt"};
             return o;
         }()},
    };
    // Each field is compared on its own, so a failure names the one that differs. The ASSERT on
    // the action ends a case whose parse became a usage error and prints that error's text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CliCommand command = ParseCommandLine(c.args);
        ASSERT_EQ(command.action, CliCommand::Action::Export) << command.text.toStdString();
        const CliOptions &o = command.options;
        EXPECT_EQ(o.output, c.expected.output);
        EXPECT_EQ(o.outputIsFolder, c.expected.outputIsFolder);
        EXPECT_EQ(o.extension, c.expected.extension);
        EXPECT_EQ(o.inputs, c.expected.inputs);
        EXPECT_EQ(o.radius, c.expected.radius);
        EXPECT_EQ(o.crop, c.expected.crop);
        EXPECT_EQ(o.exportOptions.heightmapBits, c.expected.exportOptions.heightmapBits);
        EXPECT_EQ(o.exportOptions.range, c.expected.exportOptions.range);
        EXPECT_EQ(o.exportOptions.worldFiles, c.expected.exportOptions.worldFiles);
        EXPECT_EQ(o.exportOptions.width, c.expected.exportOptions.width);
        EXPECT_EQ(o.exportOptions.height, c.expected.exportOptions.height);
        EXPECT_EQ(o.exportOptions.resampling, c.expected.exportOptions.resampling);
        EXPECT_EQ(o.commonRange, c.expected.commonRange);
        EXPECT_EQ(o.layout, c.expected.layout);
        EXPECT_EQ(o.colors, c.expected.colors);
        EXPECT_EQ(o.quiet, c.expected.quiet);
        EXPECT_EQ(o.engine, c.expected.engine);
        EXPECT_EQ(o.exportOptions.sidecar, c.expected.exportOptions.sidecar);
        EXPECT_EQ(o.exportOptions.utm, c.expected.exportOptions.utm);
        EXPECT_EQ(o.exportOptions.exactTransform, c.expected.exportOptions.exactTransform);
        EXPECT_EQ(o.exportOptions.squareRegion, c.expected.exportOptions.squareRegion);
        EXPECT_EQ(o.exportOptions.noMissing, c.expected.exportOptions.noMissing);
        EXPECT_EQ(o.exportOptions.fillVoids, c.expected.exportOptions.fillVoids);
    }
}

// The lists rise as an engine gives them. For 1201, Unreal's 1009 lies 192 below and 2017 lies 816
// above, so 1009 is taken. For Unity, 1025 lies 176 away against 848 for 2049.
TEST(CliParse, AnEngineTakesTheSizeNearestToTheRegionsLongerSide)
{
    const std::vector<int> unreal{127, 253, 505, 1009, 2017, 4033, 8129};
    const std::vector<int> unity{33, 65, 129, 257, 513, 1025, 2049, 4097};
    EXPECT_EQ(bil::nearestEngineSize(unreal, 1201), 1009);
    EXPECT_EQ(bil::nearestEngineSize(unity, 1201), 1025);
    EXPECT_EQ(bil::nearestEngineSize(unreal, 3601), 4033);
    // 3073 is 1024 from 2049 and 1024 from 4097, and the tie goes to the larger size.
    EXPECT_EQ(bil::nearestEngineSize(unity, 3073), 4097); // as near to 2049 as to 4097
    // Sides outside the list take its ends: 10 gives Unity's smallest, 33, and 20000 gives
    // Unreal's largest, 8129.
    EXPECT_EQ(bil::nearestEngineSize(unity, 10), 33);
    EXPECT_EQ(bil::nearestEngineSize(unreal, 20000), 8129);
}

TEST(CliParse, EachInputOfAFolderGetsItsOwnName)
{
    // The inputs lie in different folders and the output is a folder. Each output name keeps only
    // its input's base name, with only the last suffix replaced, so tile.v2.tif becomes
    // tile.v2.bmp.
    const CliCommand command = ParseCommandLine(
        arguments({"-o", "out", "--type", "bmp", "a/N57E011.hgt", "b/tile.v2.tif"}));
    ASSERT_EQ(command.action, CliCommand::Action::Export) << command.text.toStdString();
    EXPECT_EQ(CliOutputName(command.options, "a/N57E011.hgt"), "out/N57E011.bmp");
    EXPECT_EQ(CliOutputName(command.options, "b/tile.v2.tif"), "out/tile.v2.bmp");
}

TEST(CliParse, UsageErrorsNameWhatIsWrong)
{
    // Each case asks only that the message contain a part, such as the option and value as typed,
    // or the hint given. The wording around that part may change without breaking the test.
    const struct
    {
        QStringList args;
        const char *named;
    } cases[] = {
        {arguments({"--smooth", "2", "a.hgt"}), "--export"},
        {arguments({"-o", "out.jpg", "a.hgt"}), ".png, .bmp, .r16, .exr or .tif"},
        {arguments({"-o", "out.png", "--size", "0", "a.hgt"}), "--size 0"},
        {arguments({"-o", "out.png", "--size", "10x", "a.hgt"}), "--size 10x"},
        {arguments({"-o", "out.png", "--size", "2000000x3", "a.hgt"}), "--size 2000000x3"},
        {arguments({"-o", "out.png", "--size", "4033", "--resample", "lanczos", "a.hgt"}),
         "--resample lanczos"},
        {arguments({"-o", "out.png", "--engine", "cryengine", "a.hgt"}), "--engine cryengine"},
        {arguments({"-o", "out.png", "--engine", "unity", "a.hgt"}),
         "--engine unity writes .r16, which does not match --export out.png: give --export "
         "out.r16."},
        {arguments({"-o", "out.png", "--fill-voids", "0", "a.hgt"}), "--fill-voids=0"},
        {arguments({"-o", "out.png", "--keep-degrees", "a.hgt"}), "--keep-degrees goes with"},
        {arguments({"-o", "out.png", "--exact-transform", "a.hgt"}), "--exact-transform goes with"},
        {arguments(
             {"-o", "o.exr", "--engine", "godot", "--keep-degrees", "--exact-transform", "a.hgt"}),
         "--exact-transform goes with"},
        {arguments({"-o", "out.png"}), "No input"},
        {arguments({"-o", "out.png", "--smooth", "5", "a.hgt"}), "--smooth 5"},
        {arguments({"-o", "out.png", "--smooth", "two", "a.hgt"}), "--smooth two"},
        {arguments({"-o", "out.png", "--crop", "5,0,5,10", "a.hgt"}), "--crop 5,0,5,10"},
        {arguments({"-o", "out.png", "--crop", "0,0,5", "a.hgt"}), "--crop 0,0,5"},
        {arguments({"-o", "out.png", "--type", "gif", "a.hgt"}), "--type gif"},
        {arguments({"-o", "out.bmp", "--type", "png16", "a.hgt"}), "--type png16"},
        {arguments({"-o", "out.png", "--range", "10,5", "a.hgt"}), "--range 10,5"},
        {arguments({"-o", "out.png", "--range", "0,40000", "a.hgt"}), "--range 0,40000"},
        {arguments({"-o", "out.png", "--range", "0,9", "--common-range", "a.hgt"}),
         "--common-range"},
        {arguments({"-o", "out.png", "--layout", "1201,1201", "a.raw"}), "--layout 1201,1201"},
        {arguments({"-o", "out.png", "--layout", "0,5,le,0", "a.raw"}), "--layout 0,5,le,0"},
        {arguments({"-o", "out.png", "--layout", "4,5,middle,0", "a.raw"}),
         "--layout 4,5,middle,0"},
        {arguments({"-o", "out.png", "--layout", "4,5,be,40000", "a.raw"}),
         "--layout 4,5,be,40000"},
        {arguments({"-o", "out.png", "--colors", "no-such-table.txt", "a.hgt"}),
         "--colors no-such-table.txt"},
        {arguments({"-o", "out.png", "a.hgt", "b.hgt"}), "folder"},
        {arguments({"-o", "out", "x/t.hgt", "y/t.tif"}), "x/t.hgt and y/t.tif"},
        {arguments({"-o", "out.png", "--frobnicate", "a.hgt"}), "frobnicate"},
        {arguments({"-o", "out.png", "--bbox", "12,57,11,58", "a.hgt"}), "--bbox 12,57,11,58"},
        {arguments({"-o", "out.png", "--bbox", "11,57,12", "a.hgt"}), "--bbox 11,57,12"},
        {arguments({"-o", "out.png", "--bbox-lonlat", "a.hgt"}), "--bbox-lonlat needs --bbox"},
        {arguments({"-o", "out.png", "--bbox", "11,57,12,95", "--bbox-lonlat", "a.hgt"}),
         "--bbox 11,57,12,95 with --bbox-lonlat: longitudes lie from -360 to 360, latitudes "
         "from -90 to 90."},
        {arguments({"-o", "out.png", "--bbox", "-400,-91,12,58", "--bbox-lonlat", "a.hgt"}),
         "--bbox -400,-91,12,58 with --bbox-lonlat"},
        {arguments({"-o", "out.png", "--bbox", "11,57,12,58", "--crop", "0,0,5,5", "a.hgt"}),
         "--crop and --bbox"},
        {arguments({"-o", "tiles/", "--mosaic", "a.hgt", "b.hgt"}), "a mosaic is one image name"},
        {arguments({"-o", "out.png", "--fill-voids=0", "a.hgt"}), "--fill-voids=0"},
        {arguments({"-o", "out.png", "--fill-voids=far", "a.hgt"}), "--fill-voids=far"},
        {arguments({"-o"}), "-o"},
        {arguments({"-o", "out.png", "--hillshade", "--shading", "flat", "a.hgt"}),
         "--shading flat: give single, multidirectional or combined."},
        {arguments({"-o", "out.png", "--hillshade", "--light", "10,95", "a.hgt"}), "--light 10,95"},
        {arguments({"-o", "out.png", "--hillshade", "--light", "10", "a.hgt"}), "--light 10"},
        {arguments({"-o", "out.png", "--light", "10,30", "a.hgt"}),
         "--light goes with --hillshade"},
        {arguments({"-o", "out.png", "--normal-map", "up", "a.hgt"}),
         "--normal-map up: give opengl or directx."},
        {arguments({"-o", "out.png", "--slope", "--shading", "combined", "a.hgt"}),
         "--shading goes with --hillshade"},
    };
    // Every case must end as a usage error before any export starts, and its text must contain the
    // named part. Printing the whole text on failure shows what was said instead.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliCommand command = ParseCommandLine(c.args);
        EXPECT_EQ(command.action, CliCommand::Action::UsageError);
        EXPECT_TRUE(command.text.contains(QString::fromUtf8(c.named)))
            << command.text.toStdString();
    }
}

TEST(CliParse, OnlyTheCommandLinesOwnOptionsLeaveTheWindow)
{
    // Leaving the window needs one of the command line's own options. A bare file name, Qt's own
    // options such as -reverse and -style, and --help after -- all stay with the window, while -h
    // and --version leave it.
    const struct
    {
        QStringList args;
        bool commandLine;
    } cases[] = {
        {arguments({}), false},
        {arguments({"N57E011.hgt"}), false},
        {arguments({"-reverse", "-style", "fusion", "N57E011.hgt"}), false},
        {arguments({"--", "--help"}), false},
        {arguments({"-o", "out.png", "N57E011.hgt"}), true},
        {arguments({"--export=out.png", "N57E011.hgt"}), true},
        {arguments({"--smooth", "2", "N57E011.hgt"}), true},
        {arguments({"-h"}), true},
        {arguments({"--version"}), true},
    };
    // WantsCommandLine takes the whole argv, program name first, as the other parse tests do.
    for (const auto &c : cases)
        EXPECT_EQ(WantsCommandLine(c.args), c.commandLine) << c.args.join(' ').toStdString();
}

// ==================================================================== the program

constexpr int kWidth = 29, kHeight = 17;

// Heights that change in both directions, with a few missing samples.
std::vector<int16_t> grid(int base, int noData)
{
    // The samples are stored row after row, x fastest, as asciiGrid reads them. A sample is noData
    // where (x + y) % 13 is 5, for example at 5, 0 and 4, 1, so missing samples lie along
    // diagonals. Elsewhere it is base plus 37 a column plus a jumbled term from 0 to 210.
    std::vector<int16_t> heights(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            heights[size_t(y) * kWidth + size_t(x)] =
                int16_t((x + y) % 13 == 5 ? noData : base + x * 37 + (x * y * 7919) % 211);
    return heights;
}

// Writes an ESRI ASCII grid whose lower-left corner is 11, 57, with cells of 0.01 and noData as
// NODATA_value. It is in degrees only when a later gdal_translate assigns EPSG:4326.
QByteArray asciiGrid(const std::vector<int16_t> &heights, int width, int noData)
{
    // The row count is the vector's length divided by width, so the length must be a whole
    // multiple of width.
    return esriAsciiGrid(width, int(heights.size()) / width,
                         "xllcorner 11\nyllcorner 57\ncellsize 0.01\nNODATA_value " +
                             QByteArray::number(noData) + '\n',
                         [&](int x, int y) {
                             return QByteArray::number(
                                 heights[size_t(y) * size_t(width) + size_t(x)]);
                         });
}

// Compares two images after Qt has decoded them, not their file bytes, so different encoders'
// choices do not matter. It stops at the first pixel that differs and names it in the failure.
testing::AssertionResult samePixels(const QString &actual, const QString &expected)
{
    const QImage a(actual), e(expected);
    if (a.isNull() || e.isNull())
        return testing::AssertionFailure()
               << (a.isNull() ? actual : expected).toStdString() << " does not decode";
    // Size and format must both match: a 16-bit grey image and an 8-bit one with the same look
    // fail here before any pixel is compared.
    if (a.size() != e.size() || a.format() != e.format())
        return testing::AssertionFailure()
               << actual.toStdString() << " is " << a.width() << " x " << a.height() << ", format "
               << a.format() << "; expected " << e.width() << " x " << e.height() << ", format "
               << e.format();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixelColor(x, y) != e.pixelColor(x, y))
                return testing::AssertionFailure()
                       << actual.toStdString() << " differs at " << x << ", " << y;
    return testing::AssertionSuccess();
}

// exitCode stays -1, with out and err empty, when the program crashed or did not finish normally.
struct ProgramRun
{
    int exitCode = -1;
    QString out, err;
};

class CliProgram : public testing::Test
{
protected:
    // Each test gets a fresh temporary folder holding a copy of RELIEVA.txt from the source tree,
    // plus empty out and ref folders. The program runs in this folder, and exportHere loads the
    // colour table with it as the current folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(RELIEVA_SOURCE_DIR "/RELIEVA.txt"), path("RELIEVA.txt")));
        ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
        ASSERT_TRUE(QDir(dir.path()).mkdir("ref"));
    }
    // BILAskLayout is global state that exportHere sets. Clearing it after each test keeps one
    // test's callback, and the layout it captured, out of the next test.
    void TearDown() override { BILAskLayout = nullptr; }

    QString path(const QString &name) const { return dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) { writeFile(path(name), bytes); }

    // A GeoTIFF as GDAL writes it, from an ASCII grid of the heights.
    void geoTiff(const QString &name, const std::vector<int16_t> &heights, int width)
    {
        // Going through an ASCII grid gives the GeoTIFF asciiGrid's corner and cell size and -9999
        // as nodata, but no coordinate system. The .asc is removed afterwards, so the folder holds
        // only the .tif.
        write(name + ".asc", asciiGrid(heights, width, -9999));
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start("gdal_translate", {"-q", "-ot", "Int16", name + ".asc", name + ".tif"});
        ASSERT_TRUE(p.waitForFinished(-1) && p.exitCode() == 0) << p.readAllStandardError().data();
        QFile::remove(path(name + ".asc"));
    }

    // The built program in the fixture folder, with no display of any kind,
    // run by the command in before where one is given.
    ProgramRun relieva(const QStringList &args, const QStringList &before = {})
    {
        // Without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM the program has no display to find.
        // A run that needed the window therefore fails here instead of opening one.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        // When before is given, for example prlimit and its options, that command is started with
        // the executable and its arguments after its own.
        if (before.isEmpty())
            p.start(QStringLiteral(RELIEVA_EXECUTABLE), args);
        else
            p.start(before[0], before.mid(1) + QStringList{RELIEVA_EXECUTABLE} + args);
        ProgramRun run;
        // waitForFinished(-1) waits without a time limit. A crash is reported as a test failure
        // and returns the default run, whose exitCode of -1 fails any comparison with an expected
        // code.
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "relieva did not finish: " << p.readAllStandardError().data();
            return run;
        }
        run.exitCode = p.exitCode();
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromUtf8(p.readAllStandardError());
        return run;
    }

    // What the export routine writes here for the same input and settings.
    void exportHere(const QString &input, const QString &output, int radius,
                    const bil::ExportOptions &options, std::optional<CliLayout> layout = {})
    {
        // LoadColorTable reads from the current folder. The current folder is therefore switched
        // to the fixture's folder only around that call and set back before the grid is opened by
        // its full path.
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        LoadColorTable();
        QDir::setCurrent(before);
        // OpenBILFile calls this for a file without a header. The layout is captured by value, so
        // the callback stays usable after exportHere returns, until TearDown clears it. Given a
        // layout, it fills the same globals that --layout fills.
        BILAskLayout = [layout] {
            if (!layout) {
                BILWidth = -1; // a cancel
                return;
            }
            BILWidth = layout->width;
            BILHeight = layout->height;
            BILBigEndian = layout->bigEndian;
            BILNoData = layout->noData;
        };
        // ExportBIL takes the radius, then crop corners from 0, 0 to the BILWidth x BILHeight that
        // OpenBILFile left, so the whole grid is exported. A null preview means the input was not
        // read.
        QImage preview;
        OpenBILFile(path(input), preview);
        ASSERT_FALSE(preview.isNull()) << input.toStdString();
        ASSERT_TRUE(
            ExportBIL(path(output), radius, 0, 0, BILWidth, BILHeight, options).has_value());
    }

    // A little-endian BIL with an ESRI header, rough enough that its images
    // take a while to encode.
    void roughBil(const QString &name, int width, int height)
    {
        // Each index times a fixed multiplier, wrapping in 32 bits, with its bits above 16 taken
        // modulo 3000, gives heights from 0 to 2999 that jump from sample to sample. The
        // compressor finds little to shorten, so encoding takes time.
        std::vector<int16_t> samples(size_t(width) * size_t(height));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t((uint32_t(i) * 2654435761u >> 16) % 3000);
        // The header gives NCOLS, NROWS and BYTEORDER I, so the program reads the file without
        // --layout.
        writeBil(path(name + ".bil"), samples, false,
                 QStringLiteral("NCOLS %1\nNROWS %2\nBYTEORDER I\n")
                     .arg(QString::number(width), QString::number(height))
                     .toLatin1());
    }

    // Lists plain files sorted by name. Hidden files, such as the .relieva.lock and
    // .relieva.journal the program may leave, are not listed; tests that must see them list with
    // QDir::Hidden.
    QStringList files(const QString &folder) const
    {
        return QDir(path(folder)).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
};

// Each case checks that its text reaches the stream it belongs to and that the other stream stays
// empty: help and version go to stdout, usage errors to stderr. No case may write anything into
// out.
TEST_F(CliProgram, HelpVersionAndUsageErrorsNeedNoDisplay)
{
    const struct
    {
        QStringList args;
        int exitCode;
        bool onStdout;
        const char *says;
    } cases[] = {
        {{"--help"}, CliExitSuccess, true, "--common-range"},
        {{"--version"}, CliExitSuccess, true, "relieva " RELIEVA_PROJECT_VERSION},
        {{"-o", "out/x.png", "--smooth", "9", "a.tif"}, CliExitUsage, false, "--smooth 9"},
        {{"-o", "out/x.png", "--nonsense", "a.tif"}, CliExitUsage, false, "nonsense"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProgramRun run = relieva(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE((c.onStdout ? run.out : run.err).contains(QString::fromUtf8(c.says)))
            << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE((c.onStdout ? run.err : run.out).isEmpty());
    }
    EXPECT_TRUE(files("out").isEmpty());
}

TEST_F(CliProgram, StartsWithoutTheWindowsOrPROJsLibrariesAndSaysWhenTheWindowsProgramIsMissing)
{
    // PROJ is loaded when a grid is first reprojected.
    QProcess ldd;
    // ldd lists the shared libraries the loader would bring in. Qt Core must be among them, and Qt
    // Gui, Qt Widgets, PROJ and libgeotiff must not be.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(RELIEVA_EXECUTABLE)});
    ASSERT_TRUE(ldd.waitForFinished(-1) && ldd.exitCode() == 0);
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    EXPECT_TRUE(libraries.contains(u"libQt6Core"));
    for (const char *unused : {"libQt6Gui", "libQt6Widgets", "libproj", "libgeotiff"})
        EXPECT_FALSE(libraries.contains(QLatin1String(unused))) << unused;

    // The program alone, without relieva-window beside it, asked for a window.
    ASSERT_TRUE(QFile::copy(QStringLiteral(RELIEVA_EXECUTABLE), path("relieva")));
    // The copy lies alone in the fixture folder, so the window's program it looks for beside
    // itself is missing. A file argument alone asks for the window, and the copy must exit with 1,
    // naming the full path it tried and the system's reason.
    QProcess alone;
    alone.start(path("relieva"), {path("t.hgt")});
    ASSERT_TRUE(alone.waitForFinished(-1) && alone.exitStatus() == QProcess::NormalExit);
    EXPECT_EQ(alone.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(alone.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("relieva: the window's program \"%1\" cannot be "
                                             "started: No such file or directory.")
                                  .arg(path("relieva-window"))))
        << said.toStdString();
}

TEST_F(CliProgram, ReliefMapsComeBesideTheTextureAndGoWhenNoLongerAsked)
{
    // The hillshade, slope and normal map each get an image with its own suffix, -hs, -sl or -nm,
    // and a world file beside the texture. The log lists them after the texture and heightmap, in
    // that order.
    geoTiff("hill", grid(0, -9999), kWidth);
    ProgramRun run = relieva({"--export", "out/hill.png", "--hillshade", "--slope", "--normal-map",
                              "directx", "--world-file", "--sidecar", "hill.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(
        "hill.tif -> out/hill.-tx.png, out/hill.-ht.png, out/hill.-hs.png, out/hill.-sl.png, "
        "out/hill.-nm.png"))
        << run.err.toStdString();
    const QStringList maps = {"hill.-hs.png", "hill.-hs.pgw", "hill.-sl.png",
                              "hill.-sl.pgw", "hill.-nm.png", "hill.-nm.pgw"};
    for (const QString &name : maps)
        EXPECT_TRUE(QFile::exists(path("out/" + name))) << name.toStdString();
    // The sidecar says what each map's channels hold.
    QFile sidecar(path("out/hill.-ht.json"));
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    // The sidecar's maps object is keyed by file name. keys() returns the keys sorted, which is
    // why -nm comes before -sl in the expected list.
    const QJsonObject listed = QJsonDocument::fromJson(sidecar.readAll())["maps"].toObject();
    EXPECT_EQ(listed.keys(), QStringList({"hill.-hs.png", "hill.-nm.png", "hill.-sl.png"}));
    EXPECT_EQ(listed["hill.-nm.png"].toString(),
              "normals, -1 to 1 as 0 to 255: red east, green south (DirectX), blue up");
    // hill.tif is placed by asciiGrid's header, so no warning about spacing may appear.
    EXPECT_FALSE(run.err.contains("does not say where it lies")) << run.err.toStdString();
    // Without a place, the spacing is taken for a metre a cell, and the log says so.
    write("plain.raw", QByteArray(2 * 3 * 3, '\x01'));
    const ProgramRun plain =
        relieva({"--export", "out/plain.png", "--slope", "--layout", "3,3,le,-9999", "plain.raw"});
    ASSERT_EQ(plain.exitCode, CliExitSuccess) << plain.err.toStdString();
    EXPECT_TRUE(plain.err.contains("The grid does not say where it lies: the maps of "
                                   "\"out/plain.png\" take a cell for a metre across and down."))
        << plain.err.toStdString();
    // Maps left from the export before would no longer match the heightmap.
    run = relieva({"--export", "out/hill.png", "--world-file", "hill.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    for (const QString &name : maps)
        EXPECT_FALSE(QFile::exists(path("out/" + name))) << name.toStdString();
}

TEST_F(CliProgram, NeighbouringTilesWithACommonRangeAgreeAlongTheirSharedEdge)
{
    // West and east tiles share a column of samples, as adjacent tiles do;
    // the east one stands far higher.
    const std::vector<int16_t> west = grid(0, -9999);
    // East's first column is set to west's last, as adjacent tiles repeat the column they share.
    // grid(1500) puts the rest of east about 1500 m above west.
    std::vector<int16_t> east = grid(1500, -9999);
    for (int y = 0; y < kHeight; ++y)
        east[size_t(y) * kWidth] = west[size_t(y) * kWidth + kWidth - 1];
    geoTiff("west", west, kWidth);
    geoTiff("east", east, kWidth);

    const ProgramRun run =
        relieva({"--export", "out", "--common-range", "--type", "png16", "west.tif", "east.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    // The expected common range is computed here as the log should give it: the lowest and highest
    // valid samples of both tiles, with 0 counted in because missing samples count as 0.
    auto valid = [](int16_t h) { return h != -9999; };
    std::vector<int16_t> all;
    std::copy_if(west.begin(), west.end(), std::back_inserter(all), valid);
    std::copy_if(east.begin(), east.end(), std::back_inserter(all), valid);
    all.push_back(0); // missing samples count as 0
    const bil::HeightRange common{*std::min_element(all.begin(), all.end()),
                                  *std::max_element(all.begin(), all.end())};
    EXPECT_TRUE(
        run.err.contains(QStringLiteral("Common height range: %1 to %2 m")
                             .arg(QString::number(common.lowest), QString::number(common.highest))))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Exported 2 of 2 inputs.")) << run.err.toStdString();

    // With one range for both tiles, equal heights map to the same 16-bit level. West's last
    // column and east's first must therefore match pixel for pixel, row by row.
    const QImage westMap(path("out/west.-ht.png")), eastMap(path("out/east.-ht.png"));
    ASSERT_EQ(westMap.format(), QImage::Format_Grayscale16);
    for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(westMap.pixelColor(kWidth - 1, y), eastMap.pixelColor(0, y)) << "row " << y;

    // The export in this process is given the common range itself. Its images equal the program's
    // only if the program applied that one range to each tile, not a range of each tile's own.
    bil::ExportOptions options;
    options.heightmapBits = 16;
    options.range = common;
    for (const char *name : {"west", "east"}) {
        exportHere(QString::fromLatin1(name) + ".tif", QStringLiteral("ref/%1.png").arg(name), 0,
                   options);
        for (const char *image : {".-tx.png", ".-ht.png"})
            EXPECT_TRUE(samePixels(path("out/") + name + image, path("ref/") + name + image));
    }
}

TEST_F(CliProgram, AHeaderlessGridIsReadWithTheGivenLayout)
{
    // Big-endian samples, with the layout's own missing-sample value.
    const std::vector<int16_t> heights = grid(-200, -500);
    // qToBigEndian gives the value's bytes in big-endian order, and both bytes are appended in
    // memory order, which is the be layout named below.
    QByteArray bytes;
    for (int16_t h : heights) {
        const int16_t big = qToBigEndian(h);
        bytes.append(reinterpret_cast<const char *>(&big), 2);
    }
    write("raw.bil", bytes);

    const QString layout =
        QStringLiteral("%1,%2,be,-500").arg(QString::number(kWidth), QString::number(kHeight));
    const ProgramRun run =
        relieva({"-o", "out/raw.png", "--layout", layout, "--smooth", "2", "raw.bil"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    // [1/1] gives the input's place among all inputs, followed by the texture and heightmap named
    // from the output's stem.
    EXPECT_TRUE(run.err.contains("[1/1] raw.bil -> out/raw.-tx.png, out/raw.-ht.png"))
        << run.err.toStdString();

    // The same layout reaches exportHere through BILAskLayout, so both sides read the raw file
    // alike; radius 2 matches --smooth 2.
    exportHere("raw.bil", "ref/raw.png", 2, {}, CliLayout{kWidth, kHeight, true, -500});
    for (const char *image : {"raw.-tx.png", "raw.-ht.png"})
        EXPECT_TRUE(samePixels(path("out/") + image, path("ref/") + image));
}

TEST_F(CliProgram, AFailingInputLeavesNoImageAndTheOthersAreExported)
{
    geoTiff("good1", grid(10, -9999), kWidth);
    geoTiff("good2", grid(900, -9999), kWidth);
    // A little-endian TIFF signature followed by 40 bytes of junk: the file claims to be a TIFF
    // but cannot be read as one.
    write("broken.tif", QByteArray("II*\0", 4) + QByteArray(40, '\x7f'));
    // 986 zero bytes with no header, 29 x 17 two-byte samples, which the layout pre-set of 10800 x
    // 4800 does not fit.
    write("nolayout.bil", QByteArray(kWidth * kHeight * 2, '\0'));

    // The folder is made.
    const ProgramRun run = relieva({"-o", "bmps", "--type", "bmp", "good1.tif", "broken.tif",
                                    "missing.hgt", "nolayout.bil", "good2.tif"});
    // Failed inputs do not stop the others: both good GeoTIFFs, one before the failures and one
    // after, are exported, and the bmps folder is made for them. The exit code reports that some
    // inputs failed.
    EXPECT_EQ(run.exitCode, CliExitSomeFailed) << run.err.toStdString();
    EXPECT_EQ(files("bmps"),
              QStringList({"good1.-ht.bmp", "good1.-tx.bmp", "good2.-ht.bmp", "good2.-tx.bmp"}));
    // A headerless file that the layout dialog's pre-set does not fit is not read with it.
    for (const char *failed :
         {"[2/5] broken.tif: failed: ", "[3/5] missing.hgt: failed: ",
          "[4/5] nolayout.bil: failed: \"nolayout.bil\" has no header, and its 986 bytes are not "
          "the 103680000 that 10800 x 4800 samples need: give its layout with --layout "
          "COLUMNS,ROWS,le|be,NODATA.",
          "Exported 2 of 5 inputs; failed: broken.tif, missing.hgt, nolayout.bil."})
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(failed))) << failed << "\n"
                                                                 << run.err.toStdString();
    // The message of a file read by the pre-set must not appear, because nolayout.bil is refused,
    // not read with a guessed layout.
    EXPECT_FALSE(run.err.contains("no header; read as")) << run.err.toStdString();

    // good2 comes after three failures and must still export exactly as the export routine writes
    // it alone.
    exportHere("good2.tif", "ref/good2.bmp", 0, {});
    for (const char *image : {"good2.-tx.bmp", "good2.-ht.bmp"})
        EXPECT_TRUE(samePixels(path("bmps/") + image, path("ref/") + image));
}

TEST_F(CliProgram, ACropARangeWorldFilesAndAnotherColourTable)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    // One colour line: the height 0, then red 255, green 0, blue 0.
    write("red.txt", "0 255 0 0\n");
    const ProgramRun run = relieva({"-o", "out/tile.png", "--crop", "2,1,7,5", "--range", "-50,900",
                                    "--world-file", "--colors", "red.txt", "-q", "tile.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    // With -q a run that succeeds prints nothing at all to stderr.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(files("out"),
              QStringList({"tile.-ht.pgw", "tile.-ht.png", "tile.-tx.pgw", "tile.-tx.png"}));

    // The reference uses the same colour table, no layout callback, and ExportBIL's crop corners
    // 2, 1 to 7, 5 as --crop gives them. The two crops must then agree pixel for pixel, and their
    // world files byte for byte.
    LoadColorTable(path("red.txt"));
    BILAskLayout = nullptr;
    QImage preview;
    OpenBILFile(path("tile.tif"), preview);
    bil::ExportOptions options;
    options.range = bil::HeightRange{-50, 900};
    options.worldFiles = true;
    ASSERT_TRUE(ExportBIL(path("ref/tile.png"), 0, 2, 1, 7, 5, options).has_value());
    for (const char *name : {"tile.-tx.png", "tile.-ht.png"})
        EXPECT_TRUE(samePixels(path("out/") + name, path("ref/") + name));
    for (const char *name : {"tile.-tx.pgw", "tile.-ht.pgw"}) {
        QFile ours(path("out/") + name), reference(path("ref/") + name);
        ASSERT_TRUE(ours.open(QIODevice::ReadOnly) && reference.open(QIODevice::ReadOnly));
        EXPECT_EQ(ours.readAll(), reference.readAll()) << name;
    }

    // A crop beyond the grid fails that input, not silently clamped.
    const ProgramRun beyond = relieva({"-o", "out/far.png", "--crop", "0,0,999,5", "tile.tif"});
    EXPECT_EQ(beyond.exitCode, CliExitSomeFailed);
    EXPECT_TRUE(beyond.err.contains("tile.tif: failed")) << beyond.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("out/far.-tx.png")));
}

// A GeoTIFF turned against north has no georeference here: asked for world
// files, the export says why it writes none.
TEST_F(CliProgram, AGridTurnedAgainstNorthIsToldToHaveNoWorldFile)
{
    // In the GeoTransform, the third and fifth values, 0.02 and 0.01, are GDAL's rotation terms,
    // so the grid lies sheared against north. The VRT reads tile.asc, and gdal_translate writes it
    // out as a GeoTIFF.
    write("tile.asc", asciiGrid(grid(100, -9999), kWidth, -9999));
    write("turned.vrt",
          QStringLiteral("<VRTDataset rasterXSize=\"%1\" rasterYSize=\"%2\">\n"
                         "  <GeoTransform>10, 0.1, 0.02, 50, 0.01, -0.1</GeoTransform>\n"
                         "  <VRTRasterBand dataType=\"Int16\" band=\"1\"><SimpleSource>\n"
                         "    <SourceFilename relativeToVRT=\"1\">tile.asc</SourceFilename>\n"
                         "  </SimpleSource></VRTRasterBand>\n"
                         "</VRTDataset>\n")
              .arg(kWidth)
              .arg(kHeight)
              .toLatin1());
    runTool({"gdal_translate", "-q", "turned.vrt", "turned.tif"}, dir.path());
    const ProgramRun run = relieva({"-o", "out/t.png", "--world-file", "turned.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("relieva: warning: turned.tif lies turned against north, which "
                                 "no world file here can place; none is written."))
        << run.err.toStdString();
    // The run still succeeds with its warning, and only the two images are written, with no .pgw
    // beside them.
    EXPECT_EQ(files("out"), QStringList({"t.-ht.png", "t.-tx.png"}));
}

TEST_F(CliProgram, AnExportThatDoesNotFitFailsAndKeepsTheEarlierImages)
{
    roughBil("tile", 300, 200);
    // The first export runs with whatever room FullDisk gives at first, leaving a texture and
    // heightmap whose bytes are kept to compare against.
    FullDisk disk(path("full"));
    ASSERT_EQ(relieva({"-q", "-o", "full/t.png", "tile.bil"}).exitCode, CliExitSuccess);
    const QByteArray texture = readFile(path("full/t.-tx.png"));
    const QByteArray heightmap = readFile(path("full/t.-ht.png"));

    // With no room left, the second export differs from the first through --smooth 1 and must fail
    // while writing its texture.
    disk.leaveRoom(0);
    const ProgramRun run = relieva({"-o", "full/t.png", "--smooth", "1", "tile.bil"});
    // The expected reason follows disk.mounted(): no space left on the device in one case, a file
    // too large in the other, each in the system's own words.
    const QString reason = disk.mounted() ? qt_error_string(ENOSPC) : qt_error_string(EFBIG);
    EXPECT_EQ(run.exitCode, CliExitSomeFailed);
    EXPECT_TRUE(run.err.contains(
        QStringLiteral("tile.bil: failed: Cannot write \"full/t.-tx.png\": %1").arg(reason)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Exported 0 of 1 input; failed: tile.bil."))
        << run.err.toStdString();
    // Both images keep their earlier bytes. Hidden files are listed too, and the folder holds only
    // fill and the two images, so no temporary, lock or journal file is left behind.
    EXPECT_EQ(readFile(path("full/t.-tx.png")), texture);
    EXPECT_EQ(readFile(path("full/t.-ht.png")), heightmap);
    EXPECT_EQ(QDir(path("full")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"fill", "t.-ht.png", "t.-tx.png"}));
}

// Tiles, a sidecar, world files and a float heightmap: a full disk leaves
// every file of the export before as it was, and no temporary file.
TEST_F(CliProgram, AManyFileExportThatDoesNotFitKeepsEveryEarlierFile)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    FullDisk disk(path("full"));
    // Every file in the folder but the one that fills it, hidden ones too.
    const auto contents = [this] {
        std::map<QString, QByteArray> bytes;
        for (const QString &name : QDir(path("full")).entryList(QDir::Files | QDir::Hidden))
            if (name != "fill") bytes[name] = readFile(path("full/") + name);
        return bytes;
    };
    // Three kinds of export, each in 2 x 2 tiles: 16-bit PNGs with a sidecar and world files, a
    // Godot EXR, and a float TIFF. Each kind writes many files, so the disk can fill part way
    // through.
    for (const QStringList &type :
         {QStringList{"full/t.png", "--type", "png16", "--sidecar", "--world-file"},
          QStringList{"full/t.exr", "--engine", "godot"}, QStringList{"full/t.tif"}}) {
        SCOPED_TRACE(type.join(' ').toStdString());
        // 1 MiB of room is enough for a first export of this small grid. The files of the previous
        // kind are removed first so that they do not take that room.
        disk.leaveRoom(1 << 20);
        for (const QString &name : files("full"))
            if (name != "fill") QFile::remove(path("full/") + name);
        const QStringList args = QStringList{"-q", "--tiles", "2x2", "-o"} + type;
        ASSERT_EQ(relieva(args + QStringList{"tile.tif"}).exitCode, CliExitSuccess);
        const std::map<QString, QByteArray> before = contents();
        ASSERT_GE(before.size(), size_t(8)); // 4 tiles of two images, at least

        // With no room left the second export must fail at the first tile's texture, whose name
        // goes on with -tx_x and the tile's column. Every earlier file, hidden ones included, must
        // be left byte for byte.
        disk.leaveRoom(0);
        const ProgramRun run = relieva(args + QStringList{"--smooth", "1", "tile.tif"});
        EXPECT_EQ(run.exitCode, CliExitSomeFailed);
        EXPECT_TRUE(run.err.contains("tile.tif: failed: Cannot write \"full/t.-tx_x"))
            << run.err.toStdString();
        EXPECT_EQ(contents(), before);
    }
}

// Two programs saving to the same names at once leave the texture and the
// heightmap of one of them, never one of each.
TEST_F(CliProgram, TwoExportsToTheSameNamesLeaveOnePair)
{
    // The two grids are turned against each other, 600 x 400 and 400 x 600, so a texture from one
    // with a heightmap from the other would differ in size.
    roughBil("wide", 600, 400);
    roughBil("tall", 400, 600);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QProcess wide, tall;
        // Both processes are started before either is waited on, so they run at once and write the
        // same names. Twenty rounds give them many chances to interleave.
        for (auto [process, input] : {std::pair{&wide, "wide.bil"}, std::pair{&tall, "tall.bil"}}) {
            process->setWorkingDirectory(dir.path());
            process->start(QStringLiteral(RELIEVA_EXECUTABLE),
                           {"-q", "-o", "out/same.png", QString::fromLatin1(input)});
        }
        for (QProcess *process : {&wide, &tall})
            ASSERT_TRUE(process->waitForFinished(-1) && process->exitCode() == 0)
                << process->readAllStandardError().data();
        // Equal sizes show the pair comes from one run, and the listing shows that neither run
        // left a temporary file.
        EXPECT_EQ(QImage(path("out/same.-tx.png")).size(), QImage(path("out/same.-ht.png")).size());
        EXPECT_EQ(files("out"), QStringList({"same.-ht.png", "same.-tx.png"}));
    }
}

// An empty lock that a crash left long ago is taken over; a folder where the
// lock belongs is refused at once, naming it, and the earlier images stay.
TEST_F(CliProgram, AnOldEmptyLockIsTakenOverAndAFolderInItsPlaceRefused)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    // An empty lock whose modification time is set a day back is what a crash would leave. The
    // program must take it over and remove it, as the hidden-file listing that follows shows.
    write("out/.relieva.lock", "");
    QFile lock(path("out/.relieva.lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite) &&
                lock.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                 QFileDevice::FileModificationTime));
    lock.close();
    const ProgramRun taken = relieva({"-q", "-o", "out/t.png", "tile.tif"});
    EXPECT_EQ(taken.exitCode, CliExitSuccess) << taken.err.toStdString();
    const QStringList written{"t.-ht.png", "t.-tx.png"};
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name), written);

    const QByteArray texture = readFile(path("out/t.-tx.png"));
    // A folder cannot be taken over as a lock. The export fails at once, naming the lock's full
    // path, and the folder keeps its files and the texture its bytes.
    ASSERT_TRUE(QDir(dir.path()).mkdir("out/.relieva.lock"));
    const ProgramRun refused = relieva({"-o", "out/t.png", "--smooth", "1", "tile.tif"});
    EXPECT_EQ(refused.exitCode, CliExitSomeFailed);
    EXPECT_TRUE(refused.err.contains(
        QStringLiteral("tile.tif: failed: Cannot write \"out/t.-tx.png\": the folder's lock file "
                       "\"%1\" is a folder, not a lock file.")
            .arg(path("out/.relieva.lock"))))
        << refused.err.toStdString();
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name), written);
    EXPECT_EQ(readFile(path("out/t.-tx.png")), texture);
}

// Programs killed at moments spread over a save, and among its renames, leave,
// once the next save to the folder has run, every set all old or all new, and
// no temporary file.
TEST_F(CliProgram, ASaveKilledAtAnyMomentIsAllOldOrAllNewAfterTheNextSave)
{
    // Both grids hold 128,721 samples but are turned against each other, so each tile tells old
    // from new. In 8 x 8 tiles sharing edges, 401 less one divides into 50 and 321 less one into
    // 40.
    roughBil("old", 401, 321);
    roughBil("new", 321, 401);
    // Many files, so that some moments fall among the renames.
    const QStringList save{"-q", "--tiles", "8x8", "--sidecar", "-o"};
    // Every file in folder, hidden ones too: an image by its pixels and text,
    // since the compressor may pick other matches for the same rows from run
    // to run, any other file (or one that does not decode) by its bytes.
    const auto contents = [this](const QString &folder) {
        std::map<QString, QByteArray> files;
        for (const QString &name : QDir(path(folder)).entryList(QDir::Files | QDir::Hidden)) {
            const QString file = path(folder) + u'/' + name;
            // A PNG is compared by its text chunks, as key=value lines, and by its pixels as
            // RGBA64, 8 bytes each. Two encodings of one image therefore compare equal, while a
            // file Qt cannot decode, or any other file, compares by its bytes.
            const QImage image = name.endsWith(u".png")
                                     ? QImage(file).convertToFormat(QImage::Format_RGBA64)
                                     : QImage();
            QByteArray &content = files[name];
            if (image.isNull()) {
                content = readFile(file);
                continue;
            }
            for (const QString &key : image.textKeys())
                content += key.toUtf8() + '=' + image.text(key).toUtf8() + '\n';
            for (int y = 0; y < image.height(); ++y)
                content.append(reinterpret_cast<const char *>(image.constScanLine(y)),
                               qsizetype(image.width()) * 8);
        }
        return files;
    };
    QElapsedTimer timer;
    timer.start();
    // The save to new is timed to spread the kill moments over it, and the save to old makes the
    // starting set. new and old then hold the two sets a killed save may end in.
    ASSERT_EQ(relieva(save + QStringList{"new/t.png", "new.bil"}).exitCode, CliExitSuccess);
    const qint64 lasting = timer.elapsed();
    ASSERT_EQ(relieva(save + QStringList{"old/t.png", "old.bil"}).exitCode, CliExitSuccess);
    const std::map<QString, QByteArray> before = contents("old"), after = contents("new");
    ASSERT_EQ(before.size(), 192u); // 64 tiles of two images and a sidecar
    const int moments = 16;
    for (int moment = 1; moment <= moments; ++moment) {
        SCOPED_TRACE(moment);
        // Each moment starts from out holding exactly the old set, written afresh.
        QDir(path("out")).removeRecursively();
        ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
        for (const auto &[name, bytes] : before)
            write("out/" + name, bytes);
        QProcess killed;
        killed.setWorkingDirectory(dir.path());
        killed.start(QStringLiteral(RELIEVA_EXECUTABLE),
                     save + QStringList{"out/t.png", "new.bil"});
        ASSERT_TRUE(killed.waitForStarted());
        if (moment % 2 == 0) {
            // Even moments kill after the fraction moment / 16 of the timed save; moment 8, for
            // example, kills at half the time.
            killed.waitForFinished(int(lasting * moment / moments));
        } else {
            // Among the renames: once the save has said what it puts in place.
            while (!QFileInfo::exists(path("out/.relieva.journal")) && !killed.waitForFinished(1)) {
            }
        }
        // kill() ends the process without letting it clean up, and waitForFinished collects it
        // before the next save starts.
        killed.kill();
        killed.waitForFinished();

        // A save of another name into out must first deal with what the killed save left, so that
        // afterwards the old set is either back or complete. Its own two files are removed before
        // the comparison.
        ASSERT_EQ(relieva({"-q", "-o", "out/other.png", "old.bil"}).exitCode, CliExitSuccess);
        std::map<QString, QByteArray> set = contents("out");
        // erase returns 1 for each name it finds, so a sum of 2 shows both files of the later save
        // were written.
        EXPECT_EQ(set.erase("other.-tx.png") + set.erase("other.-ht.png"), 2u);
        EXPECT_TRUE(set == before || set == after) << [&] {
            QStringList names;
            for (const auto &entry : set)
                names << entry.first;
            return names.join(u' ').toStdString();
        }();
    }
}

TEST_F(CliProgram, TheOutputsFolderIsMadeForOneInput)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    // Neither new nor new/deeper exists beforehand, and both are made for the single output.
    const ProgramRun run = relieva({"-q", "-o", "new/deeper/tile.png", "tile.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    EXPECT_EQ(files("new/deeper"), QStringList({"tile.-ht.png", "tile.-tx.png"}));
}

// Inputs that are not what they claim, and headers that give no layout, are
// refused at once, each naming the file and the cause; nothing is written.
TEST_F(CliProgram, InputsThatAreNotWhatTheyClaimAreRefused)
{
    // 986 zero bytes: the 29 x 17 two-byte samples that each header would describe if it could be
    // read.
    const QByteArray samples(kWidth * kHeight * 2, '\0');
    const struct
    {
        const char *name;
        QByteArray header; // beside name as NAME.hdr, when not empty
        const char *message;
    } headers[] = {
        {"decimal.bil", "NCOLS 29.0\nNROWS 17\n",
         "The header \"decimal.hdr\" gives NCOLS 29.0, which cannot be read: a whole number of "
         "columns from 1 to 2147483647 is needed."},
        {"comment.bil", "ncols 29 # columns\nnrows 17\n",
         "The header \"comment.hdr\" gives ncols 29 # columns, which cannot be read"},
        {"range.bil", "NCOLS 29\nNROWS 99999999999\n",
         "The header \"range.hdr\" gives NROWS 99999999999, which cannot be read: a whole number "
         "of rows"},
        {"minus.bil", "NCOLS -1\nNROWS 17\n", "The header \"minus.hdr\" gives NCOLS -1, which"},
        {"bom.bil", "\xEF\xBB\xBFNCOLS 29\nNROWS 17\n",
         "The header \"bom.hdr\" starts with a UTF-8 byte-order mark, which hides its first key"},
        {"norows.bil", "NCOLS 29\n",
         "The header \"norows.hdr\" gives no NROWS: it needs the number of rows."},
    };
    QStringList inputs;
    QStringList expected;
    for (const auto &h : headers) {
        const QString name = QString::fromLatin1(h.name);
        write(name, samples);
        // chopped(4) drops .bil, so the header goes beside it as NAME.hdr.
        write(name.chopped(4) + ".hdr", h.header);
        inputs << name;
        expected << name + ": failed: " + QString::fromUtf8(h.message);
    }
    write("loop.bil", samples);
    // loop.hdr is a symbolic link to itself, so opening it fails with ELOOP, and the expected
    // message ends with that error's system text.
    ASSERT_TRUE(QFile::link("loop.hdr", path("loop.hdr")));
    inputs << "loop.bil";
    expected << "loop.bil: failed: The header \"loop.hdr\" cannot be read: " +
                    qt_error_string(ELOOP);

    // A named pipe, a folder, and plain text under TIFF and ASCII grid names are each refused, and
    // each message names its own cause.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.bil")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bil"));
    write("text.tif", "no tiff");
    write("words.asc", "no grid");
    inputs << "pipe.bil"
           << "folder.bil"
           << "text.tif"
           << "words.asc";
    expected << "pipe.bil: failed: Cannot open \"pipe.bil\": it is not a regular file."
             << "folder.bil: failed: Cannot open \"folder.bil\": it is a folder."
             << "text.tif: failed: Cannot open \"text.tif\": it is named as a TIFF file, but it "
                "is not one."
             << "words.asc: failed: Cannot open \"words.asc\": it is named as an ASCII grid, but "
                "it is not one.";

    // Pictures, as GDAL writes them.
    runTool({"gdal_create", "-q", "-of", "GTiff", "-ot", "Byte", "-bands", "3", "-outsize", "16",
             "16", "-co", "PHOTOMETRIC=RGB", "rgb.tif"},
            dir.path());
    // The same picture stored as JPEG in YCbCr, a second colour kind that must be named in the
    // refusal.
    runTool({"gdal_create", "-q", "-of", "GTiff", "-ot", "Byte", "-bands", "3", "-outsize", "16",
             "16", "-co", "PHOTOMETRIC=YCBCR", "-co", "COMPRESS=JPEG", "ycbcr.tif"},
            dir.path());
    // A single-band byte grid burnt to 1, which serves as the index band of the palette image
    // below.
    runTool({"gdal_create", "-q", "-of", "GTiff", "-ot", "Byte", "-outsize", "8", "8", "-burn", "1",
             "index.tif"},
            dir.path());
    // A VRT that gives index.tif's band a two-entry colour table. gdal_translate writes it out as
    // a palette TIFF.
    write("palette.vrt", R"(<VRTDataset rasterXSize="8" rasterYSize="8">
  <VRTRasterBand dataType="Byte" band="1"><ColorInterp>Palette</ColorInterp>
    <ColorTable><Entry c1="0" c2="0" c3="0" c4="255"/><Entry c1="255" c2="0" c3="0" c4="255"/></ColorTable>
    <SimpleSource><SourceFilename relativeToVRT="1">index.tif</SourceFilename></SimpleSource>
  </VRTRasterBand></VRTDataset>)");
    runTool({"gdal_translate", "-q", "palette.vrt", "palette.tif"}, dir.path());
    // Each picture is refused on reading, naming the colour kind it holds.
    for (const auto &[name, colours] :
         {std::pair{"rgb.tif", "RGB colours"}, std::pair{"ycbcr.tif", "YCbCr colours"},
          std::pair{"palette.tif", "palette colours"}}) {
        inputs << QString::fromLatin1(name);
        expected << QStringLiteral("%1: failed: Cannot read the TIFF file \"%1\": it holds a "
                                   "picture in %2, not heights.")
                        .arg(QString::fromLatin1(name), QString::fromLatin1(colours));
    }

    // The trailing slash makes out/ one folder for all inputs. Every input fails, so out stays
    // empty and the count is 0 of all of them.
    const ProgramRun run = relieva(QStringList{"-o", "out/"} + inputs);
    EXPECT_EQ(run.exitCode, CliExitSomeFailed);
    for (const QString &line : expected)
        EXPECT_TRUE(run.err.contains(line)) << line.toStdString() << "\n" << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("no header; read as")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Exported 0 of %1 inputs").arg(inputs.size())));
    EXPECT_TRUE(files("out").isEmpty());
}

// A headerless file is read with the layout dialog's pre-set only when that
// fits its size exactly, as an SRTM tile sized by its length does.
TEST_F(CliProgram, AHeaderlessTileThatThePresetFitsIsRead)
{
    write("tiny.asc", "ncols 3\nnrows 3\nxllcorner 600000\nyllcorner 0\ncellsize 1e-12\n"
                      "1 2 3\n4 5 6\n7 8 9\n");
    // 18 bytes are 9 two-byte samples, a square of side 3. A name of this form is read as 3 x 3,
    // big-endian, with -32768 missing, as the log line below says.
    write("N57E011.hgt", QByteArray(2 * 3 * 3, '\1'));
    const ProgramRun run = relieva({"-o", "out/", "N57E011.hgt"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("N57E011.hgt: no header; read as 3 x 3, be, missing -32768"))
        << run.err.toStdString();
    // Read by the pre-set, the tile's heightmap has the tile's 3 x 3 size.
    EXPECT_EQ(QImage(path("out/N57E011.-ht.png")).size(), QSize(3, 3));
}

// Beyond the window's 51,840,000 samples the command line still reads a
// grid, in the memory it needs, and its far corner is where it should be.
TEST_F(CliProgram, AGridBeyondTheWindowsCapacityIsExported)
{
    constexpr int width = 7200, height = 7201;
    // 7200 x 7201 is 51,847,200 samples, just above the window's capacity. The static_assert fails
    // the build should BILCapacity grow past it.
    static_assert(int64_t(width) * height > BILCapacity);
    // Heights (x + y) % 3000 are written little-endian straight into the file's bytes, as the le
    // layout below reads them.
    QByteArray samples(qsizetype(width) * height * 2, Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            qToLittleEndian<int16_t>(int16_t((x + y) % 3000),
                                     samples.data() + 2 * (qsizetype(y) * width + x));
    write("big.raw", samples);
    // clear() frees the buffer of about 104 MB before the program runs and needs its own memory.
    samples.clear();

    const ProgramRun run = relieva({"-o", "out/big.png", "--layout", "7200,7201,le,-32768",
                                    "--crop", "7190,7191,7200,7201", "big.raw"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    // x + y runs from 14381 to 14399 there.
    EXPECT_TRUE(run.err.contains("(heights 2381 to 2399 m")) << run.err.toStdString();
    const QImage heightmap(path("out/big.-ht.png"));
    ASSERT_EQ(heightmap.size(), QSize(10, 10));
    // x + y runs 14381 to 14399, which modulo 3000 gives 2381 to 2399. The top-left cell holds the
    // lowest height and the bottom-right the highest, so they map to 0 and 255 in the 8-bit
    // heightmap.
    EXPECT_EQ(qGray(heightmap.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(heightmap.pixel(9, 9)), 255);
}

// A grid whose memory cannot be had is refused by its size, before a sample
// is read: this file holds none of them.
TEST_F(CliProgram, AGridLargerThanMemoryIsRefusedBeforeReading)
{
    // 16 bytes only: the refusal must come from the layout's 10^12 samples, before the file's
    // shortness is found. At two bytes a sample that is 2 x 10^12 bytes, 1862.6 GB in units of
    // 2^30.
    write("huge.raw", QByteArray(16, '\0'));
    const ProgramRun run =
        relieva({"-o", "out/huge.png", "--layout", "1000000,1000000,le,0", "huge.raw"});
    EXPECT_EQ(run.exitCode, CliExitSomeFailed);
    EXPECT_TRUE(run.err.contains("huge.raw: failed: This grid of 1000000 x 1000000 samples needs "
                                 "1862.6 GB of memory, more than the"))
        << run.err.toStdString();
    EXPECT_TRUE(files("out").isEmpty());
}

// The memory that can be had is what the process's limits leave, not what
// the machine holds: a grid of 3 GB is refused under a 2 GB address space,
// naming both, before a sample is read.
TEST_F(CliProgram, AGridBeyondTheProcesssLimitIsRefusedBeforeReading)
{
#if defined(__SANITIZE_ADDRESS__)
    // The skip keeps the limited run out of builds under AddressSanitizer.
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, which no address "
                    "space limit leaves it";
#endif
    write("big.raw", QByteArray(16, '\0'));
    const QStringList args{"-o", "out/big.png", "--layout", "40000,40000,le,0", "big.raw"};
    // prlimit caps the address space at 2^31 bytes, 2 GB. 40000 x 40000 two-byte samples are 3.2 x
    // 10^9 bytes, shown as 3.0 GB in units of 2^30.
    const ProgramRun limited = relieva(args, {"/usr/bin/prlimit", "--as=2147483648", "--"});
    EXPECT_EQ(limited.exitCode, CliExitSomeFailed);
    // The amount left under the limit varies from run to run, so the pattern accepts any number in
    // MB or GB.
    const QRegularExpression refusal(
        "big\\.raw: failed: This grid of 40000 x 40000 samples needs 3\\.0 GB of memory, more "
        "than the [0-9.]+ [MG]B that can be had now\\.");
    EXPECT_TRUE(refusal.match(limited.err).hasMatch()) << limited.err.toStdString();
    EXPECT_TRUE(files("out").isEmpty());
}

// Float heights no ground has are missing, told once, and never make the
// range of the heightmap or the sidecar.
TEST_F(CliProgram, HeightsNoGroundHasAreMissingAndOutsideTheRange)
{
    // A 4 x 2 Float32 GeoTIFF written through GDAL's Python bindings. Of its eight values, 3e38,
    // -3e38 and negative infinity are heights no ground has, which leaves 1, 2, 5, 7 and 8.
    runTool({"/usr/bin/python3", "-c",
             "from osgeo import gdal\nimport numpy\n"
             "d = gdal.GetDriverByName('GTiff').Create('f.tif', 4, 2, 1, gdal.GDT_Float32)\n"
             "d.GetRasterBand(1).WriteArray(numpy.array([[1, 3e38, -3e38, 2], "
             "[5, float('-inf'), 7, 8]]))\n"
             "d = None\n"},
            dir.path());
    // 16 bits: the range of the unrounded heights, which leaves missing cells out.
    const ProgramRun run = relieva({"-o", "out/f.png", "--type", "png16", "--sidecar", "f.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("relieva: warning: \"f.tif\" holds 3 heights that no ground "
                                 "has (infinite, or beyond 1000000 m either way): they are read "
                                 "as missing."))
        << run.err.toStdString();
    // The range is 1 to 8, from the five valid heights alone, in both the log and the sidecar.
    EXPECT_TRUE(run.err.contains("(heights 1 to 8 m")) << run.err.toStdString();
    const QJsonObject sidecar = QJsonDocument::fromJson(readFile(path("out/f.-ht.json"))).object();
    EXPECT_EQ(sidecar[u"height_range_m"].toArray(), (QJsonArray{1, 8}));
}

// A grid placed off the earth is refused where its place is read, naming
// the file and the value, before PROJ is asked anything.
TEST_F(CliProgram, AGridPlacedOffTheEarthIsRefused)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    // -a_ullr places the top edge at 96 and the bottom at 95.83: 17 rows of 0.01. The top row's
    // centre, 95.995, is the northernmost latitude the message gives.
    runTool({"gdal_translate", "-q", "-a_srs", "EPSG:4326", "-a_ullr", "11", "96", "11.29", "95.83",
             "tile.tif", "pole.tif"},
            dir.path());
    // NaN as the top edge makes the height of a cell NaN.
    runTool(
        {"gdal_translate", "-q", "-a_ullr", "11", "nan", "11.29", "56.83", "tile.tif", "nan.tif"},
        dir.path());
    // At 600000 one step of a double is far larger than 1e-12, so adding a cell's width leaves the
    // edge where it was and cells fall on one another.
    write("tiny.asc", "ncols 3\nnrows 3\nxllcorner 600000\nyllcorner 0\ncellsize 1e-12\n"
                      "1 2 3\n4 5 6\n7 8 9\n");
    write("N57E011.hgt", QByteArray(2 * 3 * 3, '\1'));
    // Latitude 95 and longitude 200 lie outside any map, and the mosaic reads that from the tile's
    // name.
    write("N95E200.hgt", QByteArray(2 * 3 * 3, '\1'));
    const struct
    {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"-o", "out/p.png", "--utm", "pole.tif"},
         "pole.tif: failed: \"pole.tif\" gives a northernmost latitude of 95.995, which places "
         "the grid nowhere: latitudes lie from -90 to 90."},
        {{"-o", "out/n.png", "--world-file", "nan.tif"},
         "nan.tif: failed: \"nan.tif\" gives cells as high as nan, which places the grid "
         "nowhere: a finite height other than 0 is needed."},
        {{"-o", "out/t.png", "--size", "200", "tiny.asc"},
         "tiny.asc: failed: \"tiny.asc\" gives cells as wide as 1e-12, which places the grid "
         "nowhere: at its left edge of 600000 such cells fall on one another."},
        {{"-o", "out/m.png", "--mosaic", "N57E011.hgt", "N95E200.hgt"},
         "The name of \"N95E200.hgt\" places it at N95 E200, which is on no map"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProgramRun run = relieva(c.args);
        EXPECT_EQ(run.exitCode, CliExitSomeFailed);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        // No message may mention PROJ, which shows each refusal comes from reading the place,
        // before any reprojection is asked for.
        EXPECT_FALSE(run.err.contains("proj", Qt::CaseInsensitive)) << run.err.toStdString();
        EXPECT_TRUE(files("out").isEmpty());
    }
}

// A raw heightmap holds the levels a 16-bit PNG would, resampled to the size
// asked for; its texture is a PNG of the same size beside it.
TEST_F(CliProgram, ARawHeightmapHoldsThePngsLevelsAtTheSizeAskedFor)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    const ProgramRun raw =
        relieva({"-o", "out/raw.r16", "--size", "40x23", "--smooth", "1", "tile.tif"});
    ASSERT_EQ(raw.exitCode, CliExitSuccess) << raw.err.toStdString();
    EXPECT_TRUE(raw.err.contains("tile.tif -> out/raw.-tx.png, out/raw.-ht.r16"))
        << raw.err.toStdString();
    const ProgramRun png = relieva(
        {"-o", "out/png.png", "--type", "png16", "--size", "40x23", "--smooth", "1", "tile.tif"});
    ASSERT_EQ(png.exitCode, CliExitSuccess) << png.err.toStdString();

    // The texture beside the raw heightmap is resampled to the same 40 x 23 as the heightmap.
    EXPECT_EQ(QImage(path("out/raw.-tx.png")).size(), QSize(40, 23));
    const QImage levels(path("out/png.-ht.png"));
    ASSERT_EQ(levels.size(), QSize(40, 23));
    ASSERT_EQ(levels.format(), QImage::Format_Grayscale16);
    // The .r16 holds 40 x 23 samples of two bytes, 1840 bytes, row by row and little-endian. Each
    // sample must equal the 16-bit PNG's level at the same cell.
    const QByteArray bytes = readFile(path("out/raw.-ht.r16"));
    ASSERT_EQ(bytes.size(), 40 * 23 * 2);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(qFromLittleEndian<uint16_t>(bytes.constData() + 2 * (y * 40 + x)),
                      reinterpret_cast<const uint16_t *>(levels.constScanLine(y))[x])
                << x << ", " << y;
}

// An EXR holds the smoothed heights in metres as OpenEXR's own reader gives
// them back: unrounded, NaN where a window has no valid sample.
TEST_F(CliProgram, AnExrHoldsTheSmoothedHeightsInMetres)
{
    const std::vector<int16_t> heights = grid(100, -9999);
    geoTiff("tile", heights, kWidth);
    const ProgramRun run = relieva({"-o", "out/t.exr", "--smooth", "1", "tile.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("tile.tif -> out/t.-tx.png, out/t.-ht.exr"))
        << run.err.toStdString();
    EXPECT_EQ(QImage(path("out/t.-tx.png")).size(), QSize(kWidth, kHeight));

    // OpenEXR's own reader must find a Y channel and a data window of 29 x 17, read into floats
    // one row of kWidth at a time.
    Imf::InputFile file(QFile::encodeName(path("out/t.-ht.exr")).constData());
    const Imath::Box2i box = file.header().dataWindow();
    ASSERT_EQ(box.max.x - box.min.x + 1, kWidth);
    ASSERT_EQ(box.max.y - box.min.y + 1, kHeight);
    ASSERT_NE(file.header().channels().findChannel("Y"), nullptr);
    std::vector<float> metres(size_t(kWidth) * kHeight);
    Imf::FrameBuffer frame;
    frame.insert("Y", Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(metres.data()), sizeof(float),
                                 sizeof(float) * kWidth));
    file.setFrameBuffer(frame);
    file.readPixels(box.min.y, box.max.y);

    // ReferenceMeans, with radius 1, over the heights with -9999 turned into NaN gives the
    // expected smoothed values. It gives NaN where the window around a cell holds no valid sample,
    // and the EXR must hold NaN there too.
    std::vector<double> read(heights.begin(), heights.end());
    for (double &h : read)
        if (h == -9999) h = std::nan("");
    const std::vector<double> expected = ReferenceMeans(read, kWidth, kHeight, 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(metres[i])) << i;
        else
            EXPECT_NEAR(metres[i], expected[i], 1e-3) << i;
    }
}

TEST_F(CliProgram, AnEngineGetsItsTypeAtTheSizeItTakes)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    const ProgramRun unreal = relieva({"-o", "out/u", "--engine", "unreal", "tile.tif"});
    ASSERT_EQ(unreal.exitCode, CliExitSuccess) << unreal.err.toStdString();
    const QImage heightmap(path("out/u.-ht.png"));
    // The square taken is 17 cells a side, and Unreal's size nearest to 17 is its smallest, 127.
    // It is written as a 16-bit PNG.
    EXPECT_EQ(heightmap.size(), QSize(127, 127));
    EXPECT_EQ(heightmap.format(), QImage::Format_Grayscale16);

    // The tiles divide the size the engine takes, not the square's own cells.
    const ProgramRun tiled =
        relieva({"-o", "out/t", "--engine", "unreal", "--tiles", "3x3", "tile.tif"});
    ASSERT_EQ(tiled.exitCode, CliExitSuccess) << tiled.err.toStdString();
    // Tiles share their edges: (127 - 1) / 3 + 1 gives 43 samples a side.
    EXPECT_EQ(QImage(path("out/t.-ht_x2_y2.png")).size(), QSize(43, 43));

    const ProgramRun unity = relieva({"-o", "out/v", "--engine", "unity", "tile.tif"});
    ASSERT_EQ(unity.exitCode, CliExitSuccess) << unity.err.toStdString();
    // Unity's size nearest to 17 is 33, so the .r16 holds 33 x 33 two-byte samples, 2178 bytes,
    // with a 33 x 33 texture.
    EXPECT_EQ(readFile(path("out/v.-ht.r16")).size(), 33 * 33 * 2);
    EXPECT_EQ(QImage(path("out/v.-tx.png")).size(), QSize(33, 33));

    // The numbers to type, from the heightmap's own size, spacing and range.
    const QJsonObject json = QJsonDocument::fromJson(readFile(path("out/u.-ht.json"))).object();
    ASSERT_FALSE(json.isEmpty());
    EXPECT_EQ(json[u"size"].toArray(), (QJsonArray{127, 127}));
    const double low = json[u"height_range_m"][0].toDouble(),
                 high = json[u"height_range_m"][1].toDouble();
    EXPECT_TRUE(unreal.err.contains(
        QStringLiteral("(heights %1 to %2 m").arg(bil::heightText(low), bil::heightText(high))))
        << unreal.err.toStdString();
    const double dx = json[u"spacing"][0].toDouble(), dy = json[u"spacing"][1].toDouble();
    // The tile has no coordinate system: its own units. The square size
    // takes the square of 17 x 17 cells about the middle, spread over 127
    // samples, so that cells stay square.
    EXPECT_EQ(json[u"spacing_units"].toString(), "map units");
    // 17 cells of 0.01 map units span 0.17, and both spacings are that span over 127.
    EXPECT_DOUBLE_EQ(dx, 0.01 * kHeight / 127);
    EXPECT_DOUBLE_EQ(dy, 0.01 * kHeight / 127);
    EXPECT_TRUE(unreal.err.contains("127 x 127 samples of cells 6,0-23,17"))
        << unreal.err.toStdString();
    const QJsonObject ue = json[u"unreal"].toObject();
    // x_scale is the spacing times 100. Taken together, 65535 × z_scale / 128 is the height range
    // times 100, and z_location less 32768 × z_scale / 128 is the lowest height times 100.
    EXPECT_DOUBLE_EQ(ue[u"x_scale"].toDouble(), dx * 100);
    EXPECT_DOUBLE_EQ(ue[u"z_scale"].toDouble(), (high - low) * 100 * 128 / 65535);
    EXPECT_DOUBLE_EQ(ue[u"z_location"].toDouble(),
                     low * 100 + 32768 * ue[u"z_scale"].toDouble() / 128);
    const QJsonObject unityNumbers = json[u"unity"].toObject();
    // Unity's width is 126 spacings, the distance from the first of 127 samples to the last, and
    // its height is the range from lowest to highest.
    EXPECT_DOUBLE_EQ(unityNumbers[u"width"].toDouble(), 126 * dx);
    EXPECT_DOUBLE_EQ(unityNumbers[u"height"].toDouble(), high - low);
    EXPECT_DOUBLE_EQ(unityNumbers[u"y_position"].toDouble(), low);
}

// An engine gets square cells on the ground and no cell without a height,
// and the log says what became of the missing ones; without an engine a
// float GeoTIFF keeps them missing for GIS, and says so too.
TEST_F(CliProgram, AnEngineGetsSquareCellsAndNoMissingCell)
{
    std::vector<int16_t> heights = grid(100, -9999); // scattered missing samples
    for (int y = 5; y < 12; ++y)
        for (int x = 10; x < 17; ++x)
            heights[size_t(y) * kWidth + size_t(x)] = -9999; // and a void wider than a cell
    // Each missing cell is counted once, whether scattered or part of the 7 x 7 block; the block
    // also overwrites some scattered ones.
    const auto missing = std::count(heights.begin(), heights.end(), int16_t(-9999));
    write("deg.asc", asciiGrid(heights, kWidth, -9999));
    runTool({"gdal_translate", "-q", "-a_srs", "EPSG:4326", "-ot", "Int16", "deg.asc", "deg.tif"},
            dir.path());
    // What GDAL reads of a float GeoTIFF: its NaN cells and its cell size across and down.
    const auto read = [&](const QString &file) {
        const QList<QByteArray> words =
            runTool({"/usr/bin/python3", "-c",
                     "import sys, numpy\nfrom osgeo import gdal\nd = gdal.Open(sys.argv[1])\n"
                     "a = d.GetRasterBand(1).ReadAsArray()\ng = d.GetGeoTransform()\n"
                     "print(int(numpy.isnan(a).sum()), g[1], -g[5])",
                     file},
                    dir.path())
                .simplified()
                .split(' ');
        EXPECT_EQ(words.size(), 3);
        return std::tuple{words.value(0).toLongLong(), words.value(1).toDouble(),
                          words.value(2).toDouble()};
    };
    const auto sidecar = [&](const char *name) {
        return QJsonDocument::fromJson(readFile(path(name))).object();
    };

    // Reprojected to UTM; voids filled one cell deep, the rest at the lowest height.
    const ProgramRun godot = relieva({"-o", "out/g.tif", "--engine", "godot", "--type", "tif32",
                                      "--fill-voids", "1", "deg.tif"});
    ASSERT_EQ(godot.exitCode, CliExitSuccess) << godot.err.toStdString();
    EXPECT_TRUE(godot.err.contains("reprojected to UTM 32N")) << godot.err.toStdString();
    EXPECT_TRUE(godot.err.contains(" missing cells: ") && godot.err.contains(" filled, ") &&
                godot.err.contains(" at the lowest height"))
        << godot.err.toStdString();
    // After filling, the Godot TIFF holds no NaN, and its cells are as wide as they are high.
    const auto [nan, across, down] = read("out/g.-ht.tif");
    EXPECT_EQ(nan, 0);
    EXPECT_DOUBLE_EQ(across, down);
    const QJsonObject g = sidecar("out/g.-ht.json");
    EXPECT_EQ(g[u"epsg"].toInt(), 32632);
    EXPECT_DOUBLE_EQ(g[u"spacing"][0].toDouble(), g[u"spacing"][1].toDouble());
    // The sidecar's spacing matches the cell size GDAL reads, across and down, and the Terrain3D
    // vertex spacing matches it too.
    EXPECT_DOUBLE_EQ(g[u"terrain3d"][u"vertex_spacing"].toDouble(), across);

    // Unreal's square size takes the square about the middle: 17.6 km of 18.9.
    const ProgramRun unreal = relieva({"-o", "out/u.png", "--engine", "unreal", "deg.tif"});
    ASSERT_EQ(unreal.exitCode, CliExitSuccess) << unreal.err.toStdString();
    EXPECT_TRUE(unreal.err.contains("127 x 127 samples of cells 0,1-28,16"))
        << unreal.err.toStdString();
    const QJsonObject u = sidecar("out/u.-ht.json");
    EXPECT_EQ(u[u"size"].toArray(), (QJsonArray{127, 127}));
    EXPECT_DOUBLE_EQ(u[u"spacing"][0].toDouble(), u[u"spacing"][1].toDouble());

    // Kept in degrees, the cells are not square: said, and both distances given.
    const ProgramRun kept =
        relieva({"-o", "out/k.exr", "--engine", "godot", "--keep-degrees", "deg.tif"});
    ASSERT_EQ(kept.exitCode, CliExitSuccess) << kept.err.toStdString();
    EXPECT_TRUE(kept.err.contains("not square on the ground")) << kept.err.toStdString();
    const QJsonObject k = sidecar("out/k.-ht.json");
    // At 57 N a cell of 0.01 degrees is about 0.54 as wide on the ground as it is high. The down
    // spacing must therefore exceed 1.5 times the across spacing.
    EXPECT_GT(k[u"spacing"][1].toDouble(), 1.5 * k[u"spacing"][0].toDouble());

    // Without an engine the float TIFF keeps every missing cell as NaN, as many as the heights
    // held, and the log counts them as left without a height.
    const ProgramRun plain = relieva({"-o", "out/n.tif", "deg.tif"});
    ASSERT_EQ(plain.exitCode, CliExitSuccess) << plain.err.toStdString();
    EXPECT_TRUE(plain.err.contains(
        QStringLiteral("%1 missing cells: %1 left without a height").arg(missing)))
        << plain.err.toStdString();
    EXPECT_EQ(std::get<0>(read("out/n.-ht.tif")), missing);
}

// Every size an engine lists is written, Unreal's largest too; a size beyond
// the machine's memory is refused, naming the memory, and writes nothing.
TEST_F(CliProgram, EveryEngineSizeIsWrittenAndMemoryIsTheOnlyLimit)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    const ProgramRun largest = relieva({"-q", "-o", "out/l.png", "--type", "png16", "--size",
                                        "8129", "--resample", "nearest", "tile.tif"});
    ASSERT_EQ(largest.exitCode, CliExitSuccess) << largest.err.toStdString();
    EXPECT_EQ(QImageReader(path("out/l.-ht.png")).size(), QSize(8129, 8129));

    // A size of 1000000 asks for 10^12 samples, which is refused before anything is written.
    const ProgramRun huge = relieva({"-o", "out/h.png", "--size", "1000000", "tile.tif"});
    EXPECT_EQ(huge.exitCode, CliExitSomeFailed);
    EXPECT_TRUE(huge.err.contains("1000000 x 1000000 samples need") &&
                huge.err.contains("of memory, more than the"))
        << huge.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("out/h.-ht.png")));
}

// --utm reprojects only what says where it lies, and leaves map coordinates be.
TEST_F(CliProgram, UtmNeedsAGridThatSaysWhereItLiesWithinAFewZones)
{
    geoTiff("mapped", grid(100, -9999), kWidth); // a georeference without a coordinate system
    const ProgramRun mapped = relieva({"-o", "out/m.png", "--utm", "mapped.tif"});
    ASSERT_EQ(mapped.exitCode, CliExitSuccess) << mapped.err.toStdString();
    EXPECT_TRUE(mapped.err.contains("warning: The grid is in map coordinates already"))
        << mapped.err.toStdString();
    EXPECT_EQ(QImage(path("out/m.-ht.png")).size(), QSize(kWidth, kHeight));

    // 4 x 3 raw samples with no place at all, so --utm fails this input instead of warning.
    write("raw.bin", QByteArray(2 * 4 * 3, '\1'));
    const ProgramRun raw =
        relieva({"-o", "out/r.png", "--utm", "--layout", "4,3,le,-32768", "raw.bin"});
    EXPECT_EQ(raw.exitCode, CliExitSomeFailed);
    EXPECT_TRUE(raw.err.contains("in UTM: the grid does not say where it lies."))
        << raw.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("out/r.-ht.png")));

    // The whole world in one zone would fold onto itself; in degrees it is a map.
    QByteArray world = "ncols 360\nnrows 180\nxllcorner -180\nyllcorner -90\ncellsize 1\n";
    // 360 x 180 one-degree cells cover the whole world. Each row starts with its own value, row ×
    // 10, and is 0 elsewhere.
    for (int row = 0; row < 180; ++row)
        world += QByteArray::number(row * 10) + QByteArray(" 0").repeated(359) + '\n';
    write("world.asc", world);
    runTool({"gdal_translate", "-q", "-a_srs", "EPSG:4326", "world.asc", "world.tif"}, dir.path());
    // An engine reprojects to UTM unless told to keep degrees, so both choices must refuse the
    // world, naming three zones of six degrees, 18 in all.
    for (const QStringList &choice : {QStringList{"--utm"}, QStringList{"--engine", "godot"}}) {
        const ProgramRun wide =
            relieva(QStringList{"-o", "out/w.exr"} + choice + QStringList{"world.tif"});
        EXPECT_EQ(wide.exitCode, CliExitSomeFailed);
        EXPECT_TRUE(
            wide.err.contains("in UTM: the region spans 360 degrees of longitude, more than "
                              "the 18 (three zones) that one zone takes."))
            << wide.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out/w.-ht.exr")));
    }
    const ProgramRun degrees =
        relieva({"-o", "out/w.exr", "--engine", "godot", "--keep-degrees", "world.tif"});
    EXPECT_EQ(degrees.exitCode, CliExitSuccess) << degrees.err.toStdString();
}

// Tiles cut from a grid by GDAL export, joined, as that grid does; a box in
// the grid's coordinates, or in degrees on a projected grid, crops the cells
// whose centres lie in it.
TEST_F(CliProgram, AMosaicAndBoxesByCoordinates)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    // left takes columns 0 to 14 and right takes columns 14 to 28, 15 each, sharing column 14. The
    // mosaic must join them back into tile.tif's 29.
    for (const auto &[name, x0] : {std::pair{"left.tif", 0}, std::pair{"right.tif", 14}})
        runTool({"gdal_translate", "-q", "-srcwin", QString::number(x0), "0", "15",
                 QString::number(kHeight), "tile.tif", name},
                dir.path());
    // The inputs are given right before left, and the log names the first input with + 1 for the
    // others. The joined result smoothed by 2 must equal the whole tile smoothed by 2.
    const ProgramRun joined =
        relieva({"-o", "out/m.png", "--mosaic", "--smooth", "2", "right.tif", "left.tif"});
    ASSERT_EQ(joined.exitCode, CliExitSuccess) << joined.err.toStdString();
    EXPECT_TRUE(joined.err.contains("right.tif + 1 -> out/m.-tx.png")) << joined.err.toStdString();
    ASSERT_EQ(relieva({"-q", "-o", "ref/w.png", "--smooth", "2", "tile.tif"}).exitCode, 0);
    for (const char *image : {".-tx.png", ".-ht.png"})
        EXPECT_TRUE(samePixels(path("out/m") + image, path("ref/w") + image));

    // Cell centres lie at 11.005 + 0.01 i east and 57.165 - 0.01 j north.
    ASSERT_EQ(
        relieva({"-q", "-o", "out/b.png", "--bbox", "11.027,57.087,11.103,57.143", "tile.tif"})
            .exitCode,
        0);
    // With centres at 11.005 + 0.01 i east, the box 11.027 to 11.103 holds i 3 to 9. With 57.165 -
    // 0.01 j north, 57.087 to 57.143 holds j 3 to 7. The far crop corners are exclusive, hence
    // 3,3,10,8.
    ASSERT_EQ(relieva({"-q", "-o", "ref/b.png", "--crop", "3,3,10,8", "tile.tif"}).exitCode, 0);
    for (const char *image : {".-tx.png", ".-ht.png"})
        EXPECT_TRUE(samePixels(path("out/b") + image, path("ref/b") + image));
    // A box at 20 to 21 lies far from the grid's 11 to 11.29 E and 57 to 57.17 N. It holds no
    // centre, which is a usage error, not a failed input.
    const ProgramRun outside = relieva({"-o", "out/x.png", "--bbox", "20,20,21,21", "tile.tif"});
    EXPECT_EQ(outside.exitCode, CliExitUsage);
    EXPECT_TRUE(outside.err.contains("--bbox 20,20,21,21 holds no cell centre of the grid."))
        << outside.err.toStdString();

    // The same cells placed in UTM zone 33 in 100 m cells; the box in degrees
    // is the one GDAL gives for a rectangle of metres.
    runTool({"gdal_translate", "-q", "-a_srs", "EPSG:32633", "-a_ullr", "500000", "6300000",
             "502900", "6298300", "tile.tif", "utm.tif"},
            dir.path());
    // gdaltransform reads "x y" lines on its input and writes the points in the target system, one
    // per line.
    const auto transformed = [this](const QByteArray &points, const QString &from,
                                    const QString &to) {
        std::vector<std::pair<double, double>> out;
        for (const QByteArray &line :
             runTool({"gdaltransform", "-s_srs", from, "-t_srs", to, "-output_xy"}, dir.path(),
                     points)
                 .trimmed()
                 .split('\n')) {
            const QList<QByteArray> xy = line.simplified().split(' ');
            out.emplace_back(xy[0].toDouble(), xy[1].toDouble());
        }
        return out;
    };
    // The four corners of a rectangle in metres go to degrees, and their bounds make the box given
    // to --bbox-lonlat.
    const auto corners = transformed("500720 6298730\n502130 6298730\n500720 6299570\n"
                                     "502130 6299570\n",
                                     "EPSG:32633", "EPSG:4326");
    double west = 180, south = 90, east = -180, north = -90;
    for (const auto &[lon, lat] : corners) {
        west = std::min(west, lon), east = std::max(east, lon);
        south = std::min(south, lat), north = std::max(north, lat);
    }
    const auto box = [](double a, double b, double c, double d) {
        return QStringLiteral("%1,%2,%3,%4")
            .arg(a, 0, 'f', 9)
            .arg(b, 0, 'f', 9)
            .arg(c, 0, 'f', 9)
            .arg(d, 0, 'f', 9);
    };
    // The box in degrees goes back to metres, and the bounds of its corners give e0 to e1 and n0
    // to n1, the area whose cell centres should be cropped.
    const auto back = transformed(QStringLiteral("%1 %2\n%3 %2\n%1 %4\n%3 %4\n")
                                      .arg(west, 0, 'f', 9)
                                      .arg(south, 0, 'f', 9)
                                      .arg(east, 0, 'f', 9)
                                      .arg(north, 0, 'f', 9)
                                      .toLatin1(),
                                  "EPSG:4326", "EPSG:32633");
    double e0 = 1e9, n0 = 1e9, e1 = -1e9, n1 = -1e9;
    for (const auto &[e, n] : back) {
        e0 = std::min(e0, e), e1 = std::max(e1, e);
        n0 = std::min(n0, n), n1 = std::max(n1, n);
    }
    // Cells whose centres lie in the box: centre of column i at 500050 + 100 i.
    const int x0 = int(std::ceil((e0 - 500000) / 100 - 0.5)),
              x1 = int(std::floor((e1 - 500000) / 100 - 0.5)) + 1,
              y0 = int(std::ceil((6300000 - n1) / 100 - 0.5)),
              y1 = int(std::floor((6300000 - n0) / 100 - 0.5)) + 1;
    // x0 is the first column whose centre, 500050 + 100 i, is at least e0. If e0 were 500720, for
    // example, (720 / 100 - 0.5) = 6.7 rounds up to 7, centre 500750. x1 is one past the last
    // column, and rows count the same way down from 6300000.
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    // The crop in cells and the box in degrees must give the same images.
    const ProgramRun lonLat = relieva({"-q", "-o", "out/ll.png", "--bbox",
                                       box(west, south, east, north), "--bbox-lonlat", "utm.tif"});
    ASSERT_EQ(lonLat.exitCode, 0) << lonLat.err.toStdString();
    ASSERT_EQ(relieva({"-q", "-o", "ref/ll.png", "--crop",
                       QStringLiteral("%1,%2,%3,%4").arg(x0).arg(y0).arg(x1).arg(y1), "utm.tif"})
                  .exitCode,
              0);
    for (const char *image : {".-tx.png", ".-ht.png"})
        EXPECT_TRUE(samePixels(path("out/ll") + image, path("ref/ll") + image));
}

// Voids filled before the export as far as the distance asked for: the
// default reaches a hole's middle, a distance of 1 only its rim.
TEST_F(CliProgram, VoidsAreFilledAsFarAsAsked)
{
    // With noData 100 every sample holds a valid height. Only the 7 x 7 block set to -9999 below
    // is missing, as the GeoTIFF's nodata.
    std::vector<int16_t> heights = grid(100, 100); // no sample missing
    for (int y = 5; y < 12; ++y)
        for (int x = 10; x < 17; ++x)
            heights[size_t(y) * kWidth + size_t(x)] = -9999;
    geoTiff("holed", heights, kWidth);
    // The default distance must reach the hole's middle, cell 13, 8, three cells in. A distance of
    // 1 must fill only its rim, such as the corner at 10, 5.
    for (const auto &[option, middleFilled] :
         {std::pair{"--fill-voids", true}, std::pair{"--fill-voids=1", false}}) {
        SCOPED_TRACE(option);
        const ProgramRun run = relieva({"-q", "-o", "out/f.tif", option, "holed.tif"});
        ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
        // The written float TIFF is read back through the program's own loader, with NaN where a
        // cell stayed missing.
        const std::optional<bil::Grid> filled = bil::loadGrid(path("out/f.-ht.tif"), {});
        ASSERT_TRUE(filled);
        const float *h = filled->view().real;
        EXPECT_FALSE(std::isnan(h[5 * kWidth + 10])); // the rim
        EXPECT_EQ(!std::isnan(h[8 * kWidth + 13]), middleFilled);
        // Cell 0, 0 is 100 + 0 × 37 + 0 and lies outside the hole, so it must read exactly 100.
        EXPECT_EQ(h[0], 100); // valid cells as they were
    }
}

// A float GeoTIFF that GDAL reads back as the smoothed heights of the crop,
// placed where the crop lies, missing samples its nodata.
TEST_F(CliProgram, AFloatGeoTiffIsReadBackByGdal)
{
    const std::vector<int16_t> heights = grid(100, -9999);
    write("tile.asc", asciiGrid(heights, kWidth, -9999));
    runTool({"gdal_translate", "-q", "-a_srs", "EPSG:4326", "-ot", "Int16", "tile.asc", "tile.tif"},
            dir.path());
    const ProgramRun run =
        relieva({"-o", "out/t.tif", "--smooth", "1", "--crop", "3,2,25,15", "tile.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("tile.tif -> out/t.-tx.png, out/t.-ht.tif"))
        << run.err.toStdString();

    const GdalInfo info = gdalInfo(path("out/t.-ht.tif"));
    EXPECT_EQ(info.type, "Float32");
    // The crop 3,2 to 25,15 is 22 x 13 cells.
    EXPECT_EQ(QSize(info.width, info.height), QSize(22, 13));
    EXPECT_TRUE(info.geographic);
    ASSERT_TRUE(info.noData && std::isnan(*info.noData));
    ASSERT_TRUE(info.geoTransform);
    // The tile's corner is 11 east, 57 + 17 cells of 0.01 north.
    EXPECT_NEAR((*info.geoTransform)[0], 11 + 3 * 0.01, 1e-9);
    EXPECT_NEAR((*info.geoTransform)[3], 57 + (kHeight - 2) * 0.01, 1e-9);
    EXPECT_NEAR((*info.geoTransform)[1], 0.01, 1e-12);
    EXPECT_NEAR((*info.geoTransform)[5], -0.01, 1e-12);

    // GDAL's own reading of the samples, as text.
    runTool({"gdal_translate", "-q", "-of", "AAIGrid", "out/t.-ht.tif", "out/read.asc"},
            dir.path());
    QList<QByteArray> words = readFile(path("out/read.asc")).simplified().split(' ');
    // AAIGrid writes its header first, so the last 22 × 13 words are the samples, row by row.
    const qsizetype first = words.size() - 22 * 13;
    std::vector<double> read(heights.begin(), heights.end());
    for (double &h : read)
        if (h == -9999) h = std::nan("");
    const std::vector<double> means = ReferenceMeans(read, kWidth, kHeight, 1);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 22; ++x) {
            // Cell x, y of the crop is cell x + 3, y + 2 of the whole grid's means, so the
            // smoothing has used samples beyond the crop.
            const double expected = means[size_t(y + 2) * kWidth + size_t(x + 3)];
            const QByteArray word = words[first + y * 22 + x];
            if (std::isnan(expected))
                EXPECT_EQ(word.toLower(), "nan") << x << ", " << y;
            else
                EXPECT_NEAR(word.toDouble(), expected, 1e-3) << x << ", " << y;
        }
}

// Tiles share their edge row and column and one height range, so that
// neighbours meet without a seam; sizes that do not divide are named.
TEST_F(CliProgram, TilesShareTheirEdges)
{
    geoTiff("tile", grid(100, -9999), kWidth);
    const ProgramRun run =
        relieva({"-o", "out/t.png", "--type", "png16", "--tiles", "2x2", "tile.tif"});
    ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("in 2 x 2 tiles")) << run.err.toStdString();
    // In tiles no untiled heightmap is written, only the named tiles.
    EXPECT_FALSE(QFile::exists(path("out/t.-ht.png")));
    const auto image = [&](int c, int r, const char *kind) {
        return QImage(path(QStringLiteral("out/t.%1_x%2_y%3.png").arg(kind).arg(c).arg(r)));
    };
    // 29 x 17 samples in 15 x 9 tiles.
    for (const char *kind : {"-ht", "-tx"}) {
        SCOPED_TRACE(kind);
        // Tiles share their edges, so the last column of tile 0, 0 must equal the first column of
        // tile 1, 0, and its last row the first row of tile 0, 1.
        const QImage left = image(0, 0, kind), right = image(1, 0, kind), below = image(0, 1, kind);
        ASSERT_EQ(left.size(), QSize(15, 9));
        for (int y = 0; y < 9; ++y)
            EXPECT_EQ(left.pixelColor(14, y), right.pixelColor(0, y)) << y;
        for (int x = 0; x < 15; ++x)
            EXPECT_EQ(left.pixelColor(x, 8), below.pixelColor(x, 0)) << x;
    }
    // One range for all: white only where the highest height lies, in the east.
    const auto brightest = [&](int c, int r) {
        const QImage h = image(c, r, "-ht");
        int most = 0;
        for (int y = 0; y < h.height(); ++y)
            for (int x = 0; x < h.width(); ++x)
                most =
                    std::max<int>(most, reinterpret_cast<const uint16_t *>(h.constScanLine(y))[x]);
        return most;
    };
    // With one range over the whole grid, only tiles holding the highest sample reach 65535.
    // Heights rise 37 a column, so those tiles lie in the east and the western ones stay below.
    EXPECT_EQ(std::max(brightest(1, 0), brightest(1, 1)), 65535);
    EXPECT_LT(std::max(brightest(0, 0), brightest(0, 1)), 65535);

    // 29 less one is 28, which 3 does not divide. The suggestions give the nearest sizes that fit:
    // 28 is 3 × 9 + 1 and 31 is 3 × 10 + 1. The rows already fit, 17 being 2 × 8 + 1, and 19 is
    // the next.
    const ProgramRun odd = relieva({"-o", "out/odd.png", "--tiles", "3x2", "tile.tif"});
    EXPECT_EQ(odd.exitCode, CliExitSomeFailed);
    EXPECT_TRUE(odd.err.contains("29 x 17 samples less one do not divide into them; 28 or 31 "
                                 "columns and 17 or 19 rows would."))
        << odd.err.toStdString();
    // A failed tiling writes no file of that output.
    EXPECT_TRUE(QDir(path("out")).entryList({"odd*"}).isEmpty());
}

} // namespace

// A crop reads only the rows, or the compressed blocks, that it and its
// smoothing margin touch: it exports what the crop of the whole grid gives,
// from tiled and striped GeoTIFFs and big-endian samples alike.
TEST_F(CliProgram, ACropReadsOnlyWhatItTouchesAndExportsAsTheWholeGridDoes)
{
    constexpr int width = 301, height = 203;
    roughBil("rough", width, height);
    // The same samples, in compressed 32 x 32 blocks and in compressed strips of 5 rows. A crop
    // then touches only some blocks or strips.
    runTool({"gdal_translate", "-q", "-co", "TILED=YES", "-co", "BLOCKXSIZE=32", "-co",
             "BLOCKYSIZE=32", "-co", "COMPRESS=DEFLATE", "rough.bil", "tiled.tif"},
            dir.path());
    runTool({"gdal_translate", "-q", "-co", "BLOCKYSIZE=5", "-co", "COMPRESS=DEFLATE", "rough.bil",
             "strips.tif"},
            dir.path());
    // The BIL's little-endian samples are swapped into a big-endian file with no header, to be
    // read with a be --layout.
    QFile little(path("rough.bil"));
    ASSERT_TRUE(little.open(QIODevice::ReadOnly));
    QByteArray samples = little.readAll();
    qToBigEndian<int16_t>(samples.constData(), samples.size() / 2, samples.data());
    write("swapped.be", samples); // no header beside it
    // The crop of the grid read whole, exported here.
    const std::optional<bil::Grid> whole = bil::loadGrid(path("rough.bil"), {});
    ASSERT_TRUE(whole);
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    LoadColorTable();
    QDir::setCurrent(before);
    bil::ExportOptions reference;
    // The reference takes its colours from BILColors, which LoadColorTable has just filled from
    // the fixture's RELIEVA.txt, the same table the program reads.
    reference.colors =
        std::make_shared<const bil::ColorLut>(std::begin(BILColors), std::end(BILColors));

    const QStringList inputs[] = {
        {"tiled.tif"},
        {"strips.tif"},
        {"rough.bil"},
        {"--layout", QStringLiteral("%1,%2,be,-32768").arg(width).arg(height), "swapped.be"}};
    // One crop at the top-left corner, one in the middle, and one reaching the far edges at width
    // and height. The smoothing margin of 3 is thus clipped on different sides or not at all.
    for (const bil::CellRegion &crop :
         {bil::CellRegion{0, 0, 40, 30}, bil::CellRegion{137, 61, 201, 150},
          bil::CellRegion{250, 180, width, height}}) {
        const QString corners =
            QStringLiteral("%1,%2,%3,%4").arg(crop.x0).arg(crop.y0).arg(crop.x1).arg(crop.y1);
        SCOPED_TRACE(corners.toStdString());
        // exportRegion writes the reference with radius 3 and the crop, matching --smooth 3 and
        // --crop.
        bil::exportRegion(whole->view(), whole->geo, path("ref/c.png"), 3, crop, reference, {});
        for (const QStringList &input : inputs) {
            SCOPED_TRACE(input.last().toStdString());
            const ProgramRun run = relieva(
                QStringList{"-q", "--smooth", "3", "--crop", corners, "-o", "out/c.png"} + input);
            ASSERT_EQ(run.exitCode, CliExitSuccess) << run.err.toStdString();
            for (const char *image : {".-tx.png", ".-ht.png"})
                EXPECT_TRUE(samePixels(path("out/c") + image, path("ref/c") + image));
        }
    }
}

namespace {

// On a terminal the command line shows how far each input has got, on one
// line drawn again in place; not with -q, and never into a pipe or a file.
TEST(CliProgress, OnlyATerminalSeesHowFarTheWorkHasGot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A 200 x 300 EHdr grid of 16-bit samples burnt to 5, large enough to show progress.
    runTool({"gdal_create", "-q", "-of", "EHdr", "-ot", "Int16", "-outsize", "200", "300", "-burn",
             "5", "grid.bil"},
            dir.path());
    const QString relieva = QStringLiteral(RELIEVA_EXECUTABLE);
    // script runs the command with its own terminal and returns what the terminal showed.
    const auto onTerminal = [&](const QString &options) {
        // script gives the program a terminal of its own and copies what it shows.
        return QString::fromUtf8(runTool(
            {"script", "-qec", relieva + " --export out.png " + options + " grid.bil", "/dev/null"},
            dir.path()));
    };
    const QString shown = onTerminal({});
    // A carriage return goes back to the line's start and ESC [K clears to its end, so each step
    // overwrites the last. The final step is cleared before the log line is printed.
    EXPECT_TRUE(shown.contains("\rReading grid.bil… 100 %\x1b[K")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\rWriting out.-tx.png… 50 %\x1b[K")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\rWriting out.-ht.png… 100 %\x1b[K\r\x1b[K[1/1] grid.bil -> "))
        << shown.toStdString();
    // With -q no progress is shown even on a terminal.
    EXPECT_FALSE(onTerminal("-q").contains("Reading"));

    // Through a pipe, stderr holds the log line with no carriage return, so no progress was drawn.
    QProcess piped;
    piped.setWorkingDirectory(dir.path());
    piped.start(relieva, {"--export", "out.png", "grid.bil"});
    ASSERT_TRUE(piped.waitForFinished(-1));
    const QByteArray log = piped.readAllStandardError();
    EXPECT_TRUE(log.contains("[1/1] grid.bil -> ")) << log.toStdString();
    EXPECT_FALSE(log.contains('\r')) << log.toStdString();
}

// Each message names the real cause: a file that is not there or cannot be
// read, a folder where an image name was meant, the tiles' limit, a folder
// that cannot be made.
TEST_F(CliProgram, MessagesNameTheRealCause)
{
    geoTiff("a", grid(10, -9999), kWidth);
    geoTiff("locked", grid(10, -9999), kWidth);
    // A folder named like an image, and a plain file where a folder will be asked for.
    ASSERT_TRUE(QDir(dir.path()).mkdir("pics.png"));
    write("plain", "a file, not a folder");

    // Root reads past a mode of 000, but not a write-only file of the kernel's.
    const QString writeOnly = QStringLiteral("/proc/sys/vm/compact_memory");
    // Without root, a write-only mode makes locked.tif unreadable. As root, which reads past file
    // modes, locked.tif becomes a link to a write-only kernel file instead; where that file is
    // missing, the reading cases are skipped.
    const bool lockable = geteuid() != 0 || QFileInfo(writeOnly).isFile();
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(path("locked.tif"), QFileDevice::WriteOwner));
    } else if (lockable) {
        ASSERT_TRUE(QFile::remove(path("locked.tif")) &&
                    QFile::link(writeOnly, path("locked.tif")));
    }

    const struct
    {
        const char *name;
        QStringList args;
        int exitCode;
        const char *message;
    } cases[] = {
        {"a missing mosaic tile does not exist",
         {"--export", "m.png", "--mosaic", "a.tif", "missing.tif"},
         CliExitSomeFailed,
         "Cannot open \"missing.tif\": No such file or directory."},
        {"a missing input does not exist",
         {"--export", "m.png", "missing.tif"},
         CliExitSomeFailed,
         "Cannot open \"missing.tif\": No such file or directory."},
        {"an unreadable TIFF cannot be read",
         {"--export", "l.png", "locked.tif"},
         CliExitSomeFailed,
         "Cannot open \"locked.tif\": Permission denied."},
        {"an image name that is a folder",
         {"--export", "pics.png", "a.tif"},
         CliExitUsage,
         "--export pics.png: a folder of that name exists, so OUTPUT is a folder, not an image "
         "name."},
        {"a name ending in a slash is a folder written into",
         {"--export", "new.png/", "a.tif"},
         CliExitSuccess,
         "a.tif -> new.png/a.-tx.png, new.png/a.-ht.png"},
        {"several inputs into an image name",
         {"--export", "x.png", "a.tif", "locked.tif"},
         CliExitUsage,
         "--export x.png: with several inputs OUTPUT is a folder, not an image name."},
        {"too many tiles name the limit",
         {"--export", "t.png", "--tiles", "99x99", "a.tif"},
         CliExitUsage,
         "--tiles 99x99: give CxR, such as 2x2, of at most 4096 tiles in all."},
        {"a folder under a file cannot be made",
         {"--export", "plain/sub/out.png", "a.tif"},
         CliExitUsage,
         "the folder \"plain/sub\" cannot be made: \"plain\" is a file, not a folder."},
    };
    for (const auto &c : cases) {
        // Only the cases that must read locked.tif are skipped. Its usage error still runs,
        // because that one fails before any input is read.
        if (!lockable && c.args.contains("locked.tif") && c.exitCode != CliExitUsage) continue;
        const ProgramRun run = relieva(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << c.name << "\n"
                                                                    << run.err.toStdString();
    }
    // The failed folder must not be made part way.
    EXPECT_FALSE(QFileInfo::exists(path("plain/sub")));
}

// A file name holding "%2" is told as it is in every message that names a
// file: arg() chained after a name once put the next part in its place.
TEST_F(CliProgram, AFileNameHoldingAPercentSignIsToldAsItIs)
{
    const auto folder = [this](const QString &name) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(name)) << name.toStdString();
    };
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        folder(QFileInfo(name).path());
        write(name, bytes);
    };
    const auto link = [&](const QString &target, const QString &name) {
        folder(QFileInfo(name).path());
        ASSERT_TRUE(QFile::link(target, path(name))) << name.toStdString();
    };
    // The header describes the 29 x 17 grid of samples, and the cases below add a key to it or
    // give too few samples.
    const QByteArray samples(kWidth * kHeight * 2, '\0'), header = "NCOLS 29\nNROWS 17\n";
    put("a%2b.asc", asciiGrid(grid(100, -9999), kWidth, -9999));
    put("coarse-a%2b/a%2b.asc", "ncols 3\nnrows 3\nxllcorner 11\nyllcorner 57\ncellsize 0.02\n"
                                "1 2 3\n4 5 6\n7 8 9\n");
    put("tiny-a%2b/a%2b.asc", "ncols 3\nnrows 3\nxllcorner 600000\nyllcorner 0\ncellsize 1e-12\n"
                              "1 2 3\n4 5 6\n7 8 9\n");
    put("word-a%2b/a%2b.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                              "1 2 x\n4 5 6\n");
    put("size-a%2b/a%2b.asc", "ncols 2.5\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n");
    // A folder named like a BIL, to be refused as a folder.
    folder("dir-a%2b/a%2b.bil");
    put("fake-a%2b/a%2b.tif", "no tiff");
    put("hdr-a%2b/a%2b.bil", samples);
    // A folder where the BIL's header belongs.
    folder("hdr-a%2b/a%2b.hdr");
    put("loop-a%2b/a%2b.bil", samples);
    link("a%2b.hdr", "loop-a%2b/a%2b.hdr");
    put("ncols-a%2b/a%2b.bil", samples);
    put("ncols-a%2b/a%2b.hdr", "NCOLS 29.0\nNROWS 17\n");
    put("nbits-a%2b/a%2b.bil", samples);
    put("nbits-a%2b/a%2b.hdr", header + "NBITS 12\n");
    // Reading a process's own memory at address 0 fails, even for root.
    put("mem-a%2b/a%2b.bil", samples);
    // Links to the process's own memory give a header and a colour table that cannot be read, as
    // the comment above says of address 0.
    link("/proc/self/mem", "mem-a%2b/a%2b.hdr");
    link("/proc/self/mem", "mem-a%2b/a%2b.txt");
    put("short-a%2b/a%2b.bil", QByteArray(100, '\0'));
    put("short-a%2b/a%2b.hdr", header);
    put("float-a%2b/a%2b.bil", QByteArray(100, '\0'));
    put("float-a%2b/a%2b.hdr", header + "NBITS 32\nPIXELTYPE FLOAT\n");
    put("raw-a%2b/a%2b.bil", QByteArray(10, '\0'));
    put("hgt-a%2b/a%2b.hgt", QByteArray(18, '\1'));
    // A name of SRTM form that places the tile at N95 E200.
    put("srtm-a%2b/N95E200a%2b.hgt", QByteArray(18, '\1'));
    put("nogeo-a%2b/a%2b.bil", samples);
    put("nogeo-a%2b/a%2b.hdr", header);
    put("colours-a%2b/a%2b.txt", "no colour here\n");
    put("empty-a%2b/a%2b.txt", "");
    put("file-a%2b", "a file, not a folder");
    // Folders where a file is to go.
    for (const char *name :
         {"write-a%2b/a%2b.-tx.png", "tile-a%2b/a%2b.-tx_x1_y0.png", "exists-a%2b/a%2b.png",
          "lock-a%2b/.relieva.lock", "journal-a%2b/.relieva.journal", "cut-a%2b/a%2b.old"})
        folder(QString::fromUtf8(name));
    // A save cut short whose one rename meets that folder.
    put("cut-a%2b/.relieva.journal", "a%2b.tmp/a%2b.old\n");
    put("cut-a%2b/a%2b.tmp", "new");
    // From other writers: a picture, heights no ground has, degrees, a grid turned.
    folder("rgb-a%2b");
    runTool({"gdal_create", "-q", "-of", "GTiff", "-ot", "Byte", "-bands", "3", "-outsize", "16",
             "16", "-co", "PHOTOMETRIC=RGB", "rgb-a%2b/a%2b.tif"},
            dir.path());
    folder("inf-a%2b");
    runTool({"/usr/bin/python3", "-c",
             "from osgeo import gdal\nimport numpy\n"
             "d = gdal.GetDriverByName('GTiff').Create('inf-a%2b/a%2b.tif', 2, 2, 1, "
             "gdal.GDT_Float32)\n"
             "d.GetRasterBand(1).WriteArray(numpy.array([[1, 3e38], [5, 8]]))\nd = None\n"},
            dir.path());
    folder("deg-a%2b");
    runTool({"gdal_translate", "-q", "-a_srs", "EPSG:4326", "-ot", "Int16", "a%2b.asc",
             "deg-a%2b/a%2b.tif"},
            dir.path());
    put("turned-a%2b/a%2b.vrt",
        QStringLiteral("<VRTDataset rasterXSize=\"%1\" rasterYSize=\"%2\">\n"
                       "  <GeoTransform>10, 0.1, 0.02, 50, 0.01, -0.1</GeoTransform>\n"
                       "  <VRTRasterBand dataType=\"Int16\" band=\"1\"><SimpleSource>\n"
                       "    <SourceFilename relativeToVRT=\"1\">../a%2b.asc</SourceFilename>\n"
                       "  </SimpleSource></VRTRasterBand>\n"
                       "</VRTDataset>\n")
            .arg(QString::number(kWidth), QString::number(kHeight))
            .toLatin1());
    runTool({"gdal_translate", "-q", "turned-a%2b/a%2b.vrt", "turned-a%2b/a%2b.tif"}, dir.path());

    // The system's text for EISDIR, the end of each message about a folder standing where a file
    // goes.
    const QString isFolder = qt_error_string(EISDIR);
    const struct
    {
        QStringList args;
        QString says;
    } cases[] = {
        {{"-o", "out-a%2b/", "gone-a%2b/a%2b.tif"},
         "[1/1] gone-a%2b/a%2b.tif: failed: Cannot open \"gone-a%2b/a%2b.tif\": No such file or "
         "directory."},
        {{"-o", "out-a%2b/", "dir-a%2b/a%2b.bil"},
         "Cannot open \"dir-a%2b/a%2b.bil\": it is a folder."},
        {{"-o", "out-a%2b/", "fake-a%2b/a%2b.tif"},
         "Cannot open \"fake-a%2b/a%2b.tif\": it is named as a TIFF file, but it is not one."},
        {{"-o", "out-a%2b/", "rgb-a%2b/a%2b.tif"},
         "Cannot read the TIFF file \"rgb-a%2b/a%2b.tif\": it holds a picture in RGB colours, "
         "not heights."},
        {{"-o", "out-a%2b/", "word-a%2b/a%2b.asc"},
         "The ASCII grid \"word-a%2b/a%2b.asc\" cannot be read: line 6 holds \"x\", which is not "
         "a number."},
        {{"-o", "out-a%2b/", "size-a%2b/a%2b.asc"},
         "The ASCII grid \"size-a%2b/a%2b.asc\" gives NCOLS 2.5, which is no size of a grid."},
        {{"-o", "out-a%2b/", "hdr-a%2b/a%2b.bil"},
         "The header \"hdr-a%2b/a%2b.hdr\" cannot be read: it is a folder."},
        {{"-o", "out-a%2b/", "loop-a%2b/a%2b.bil"},
         "The header \"loop-a%2b/a%2b.hdr\" cannot be read: " + qt_error_string(ELOOP)},
        {{"-o", "out-a%2b/", "ncols-a%2b/a%2b.bil"},
         "The header \"ncols-a%2b/a%2b.hdr\" gives NCOLS 29.0, which cannot be read: a whole "
         "number of columns from 1 to 2147483647 is needed."},
        {{"-o", "out-a%2b/", "nbits-a%2b/a%2b.bil"},
         "The header \"nbits-a%2b/a%2b.hdr\" gives NBITS 12, which cannot be read: samples of 8, "
         "16 or 32 bits only."},
        {{"-o", "out-a%2b/", "mem-a%2b/a%2b.bil"}, "Cannot read \"mem-a%2b/a%2b.hdr\": "},
        {{"-o", "out-a%2b/", "short-a%2b/a%2b.bil"},
         "The sample file \"short-a%2b/a%2b.bil\" is too short: 29 x 17 samples need 986 bytes, "
         "but it holds 100."},
        {{"-o", "out-a%2b/", "float-a%2b/a%2b.bil"},
         "The sample file \"float-a%2b/a%2b.bil\" is too short for the 29 x 17 grid its header "
         "describes: it holds 100 bytes."},
        {{"-o", "out-a%2b/", "raw-a%2b/a%2b.bil"},
         "\"raw-a%2b/a%2b.bil\" has no header, and its 10 bytes are not the 103680000 that "
         "10800 x 4800 samples need"},
        {{"-o", "out-a%2b/", "hgt-a%2b/a%2b.hgt"},
         "hgt-a%2b/a%2b.hgt: no header; read as 3 x 3, be, missing -32768"},
        {{"-o", "out-a%2b/", "srtm-a%2b/N95E200a%2b.hgt"},
         "The name of \"srtm-a%2b/N95E200a%2b.hgt\" places it at N95 E200, which is on no map"},
        {{"-o", "out-a%2b/", "inf-a%2b/a%2b.tif"},
         "relieva: warning: \"inf-a%2b/a%2b.tif\" holds 1 heights that no ground has"},
        {{"-o", "out-a%2b/", "tiny-a%2b/a%2b.asc"},
         "\"tiny-a%2b/a%2b.asc\" gives cells as wide as 1e-12, which places the grid nowhere: at "
         "its left edge of 600000 such cells fall on one another."},
        {{"-o", "out-a%2b/", "--common-range", "a%2b.asc"}, "[1/1] scanned a%2b.asc: heights "},
        {{"-o", "mosaic-a%2b/a%2b.png", "--mosaic", "a%2b.asc", "nogeo-a%2b/a%2b.bil"},
         "[1/1] a%2b.asc + 1: failed: Cannot join \"nogeo-a%2b/a%2b.bil\" with the other tiles: "
         "it does not say where it lies."},
        {{"-o", "mosaic-a%2b/a%2b.png", "--mosaic", "a%2b.asc", "coarse-a%2b/a%2b.asc"},
         "Cannot join \"a%2b.asc\" and \"coarse-a%2b/a%2b.asc\" into one grid: their cells differ "
         "in size (0.02 x 0.02 against 0.01 x 0.01)."},
        {{"-o", "tiles-a%2b/a%2b.png", "--tiles", "2x2", "a%2b.asc"},
         "[1/1] a%2b.asc -> tiles-a%2b/a%2b.-tx.png, tiles-a%2b/a%2b.-ht.png in 2 x 2 tiles ("},
        {{"-o", "tiles-a%2b/a%2b.png", "--tiles", "3x3", "a%2b.asc"},
         "Cannot write \"tiles-a%2b/a%2b.png\" in 3 x 3 tiles that share their edges: 29 x 17 "
         "samples less one do not divide into them;"},
        {{"-o", "write-a%2b/a%2b.png", "a%2b.asc"},
         "Cannot write \"write-a%2b/a%2b.-tx.png\": " + isFolder},
        {{"-o", "tile-a%2b/a%2b.png", "--tiles", "2x2", "a%2b.asc"},
         "Cannot write \"tile-a%2b/a%2b.-tx_x1_y0.png\": " + isFolder},
        {{"-o", "out-a%2b/", "--world-file", "turned-a%2b/a%2b.tif"},
         "relieva: warning: turned-a%2b/a%2b.tif lies turned against north, which no world file "
         "here can place; none is written."},
        {{"-o", "utm-a%2b/a%2b.png", "--utm", "a%2b.asc"},
         "relieva: warning: The grid is in map coordinates already; \"utm-a%2b/a%2b.png\" keeps "
         "them."},
        {{"-o", "utm-a%2b/a%2b.png", "--utm", "--layout", "3,3,be,-32768", "hgt-a%2b/a%2b.hgt"},
         "Cannot write \"utm-a%2b/a%2b.png\" in UTM: the grid does not say where it lies."},
        {{"-o", "big-a%2b/a%2b.png", "--size", "1000000", "a%2b.asc"},
         "Cannot write \"big-a%2b/a%2b.png\": 1000000 x 1000000 samples need "},
        {{"-o", "engine-a%2b/a%2b.exr", "--engine", "godot", "--keep-degrees", "deg-a%2b/a%2b.tif"},
         "relieva: warning: deg-a%2b/a%2b.tif: the cells are "},
        {{"-o", "out-a%2b/", "--colors", "gone-a%2b/a%2b.txt", "a%2b.asc"},
         "relieva: --colors gone-a%2b/a%2b.txt: no such file."},
        {{"-o", "out-a%2b/", "--colors", "colours-a%2b/a%2b.txt", "a%2b.asc"},
         "relieva: --colors: The colour table \"" + path("colours-a%2b/a%2b.txt") +
             "\" has no line of a height, red, green and blue: textures will be black."},
        {{"-o", "out-a%2b/", "--colors", "empty-a%2b/a%2b.txt", "a%2b.asc"},
         "relieva: --colors: The colour table \"" + path("empty-a%2b/a%2b.txt") +
             "\" is empty: textures will be transparent."},
        {{"-o", "out-a%2b/", "--colors", "mem-a%2b/a%2b.txt", "a%2b.asc"},
         "relieva: --colors: The colour table \"" + path("mem-a%2b/a%2b.txt") +
             "\" cannot be read ("},
        {{"-o", "file-a%2b/a%2b", "a%2b.asc", "srtm-a%2b/N95E200a%2b.hgt"},
         "relieva: the folder \"file-a%2b/a%2b\" cannot be made: \"file-a%2b\" is a file, not a "
         "folder."},
        {{"-o", "out-a%2b/", "a%2b.asc", "coarse-a%2b/a%2b.asc"},
         "relieva: a%2b.asc and coarse-a%2b/a%2b.asc would both be written to "
         "out-a%2b/a%2b.png."},
        {{"-o", "exists-a%2b/a%2b.png", "a%2b.asc"},
         "--export exists-a%2b/a%2b.png: a folder of that name exists, so OUTPUT is a folder, not "
         "an image name."},
        {{"-o", "out-a%2b/a%2b.bmp", "--type", "png16", "a%2b.asc"},
         "--type png16 writes .png, which does not match --export out-a%2b/a%2b.bmp: give "
         "--export out-a%2b/a%2b.png."},
        {{"-o", "out-a%2b/a%2b.xyz", "a%2b.asc"},
         "--export out-a%2b/a%2b.xyz: the name must end in .png, .bmp, .r16, .exr or .tif, or "
         "give --type."},
        {{"-o", "out-a%2b/", "--mosaic", "a%2b.asc", "coarse-a%2b/a%2b.asc"},
         "--export out-a%2b/: a mosaic is one image name, not a folder."},
        {{"-o", "lock-a%2b/a%2b.png", "a%2b.asc"},
         "Cannot write \"lock-a%2b/a%2b.-tx.png\": the folder's lock file \"" +
             path("lock-a%2b/.relieva.lock") + "\" is a folder, not a lock file."},
        {{"-o", "journal-a%2b/a%2b.png", "a%2b.asc"},
         "Cannot write \"" + path("journal-a%2b/.relieva.journal") + "\": " + isFolder},
        {{"-o", "cut-a%2b/a%2b.png", "a%2b.asc"},
         "Cannot write \"cut-a%2b/a%2b.-tx.png\": an earlier save cut short, as \"" +
             path("cut-a%2b/.relieva.journal") + "\" records, cannot be completed: " + isFolder},
    };
    // Each message must contain the file name with its %2 exactly as written, and the whole log is
    // printed when it does not.
    for (const auto &c : cases) {
        const ProgramRun run = relieva(c.args);
        EXPECT_TRUE(run.err.contains(c.says))
            << c.args.join(u' ').toStdString() << "\nwanted: " << c.says.toStdString()
            << "\ngot: " << run.err.toStdString();
    }
}

} // namespace
