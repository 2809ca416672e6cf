/*
 * Turns the program's arguments into a CliCommand: the help, the version, a usage error, or an
 * export with its CliOptions filled in. One static table of rows declares each option for
 * QCommandLineParser and pairs it with a function that takes its value into a Taken.
 * ParseCommandLine runs those functions in table order for every option given or defaulted, then
 * checks how the options combine. The first fault found, in that order, becomes the usage error.
 * WantsCommandLine reads the same table to tell whether any argument names one of these options
 * exactly, and CliOutputName gives the file each input is written to.
 */
#include "cli/uCliOptions.h"

#include "elevation/grid/uPaths.h"
#include "elevation/grid/uText.h"
#include "elevation/process/uFill.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cfloat>
#include <climits>
#include <cstdlib>

namespace {

constexpr int kMaxRadius = 4;     // as the window's smoothing box allows
// outputSize applies this bound to the two counts of --tiles as well as to the sides of --size.
constexpr int kMaxSide = 1 << 20; // samples along one side of an output
constexpr int kMaxTiles = 4096;   // files one output may be split into

// Comma-separated integers, each within [lowest, highest]; nullopt for
// anything else.
std::optional<QList<int>> integers(const QString &text, int count, int lowest, int highest)
{
    // The number of parts must match count exactly, so a trailing comma, as in "1,2,", adds an
    // empty third part and fails.
    const QStringList parts = text.split(u',');
    if (parts.size() != count) return std::nullopt;
    QList<int> values;
    for (const QString &part : parts) {
        bool ok = false;
        // Spaces around each part are allowed, so integers("3, 4", 2, 0, 10) gives {3, 4}; an
        // empty part, a fraction or a number beyond int makes toInt report failure.
        const int v = part.trimmed().toInt(&ok);
        if (!ok || v < lowest || v > highest) return std::nullopt;
        values.push_back(v);
    }
    return values;
}

// Comma-separated decimal numbers, each within [lowest, highest]; nullopt
// for anything else.
std::optional<QList<double>> decimals(const QString &text, int count, double lowest, double highest)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != count) return std::nullopt;
    QList<double> values;
    for (const QString &part : parts) {
        // Each part is trimmed and turned into Latin-1 bytes before bil::parseNumber reads it.
        const std::optional<double> v = bil::parseNumber(part.trimmed().toLatin1());
        // The test is negated rather than written as v < lowest || v > highest so that a NaN, for
        // which every comparison is false, is refused as well.
        if (!v || !(*v >= lowest && *v <= highest)) return std::nullopt;
        values.push_back(*v);
    }
    return values;
}

std::optional<CliLayout> parseLayout(const QString &text)
{
    // The byte order must be exactly "le" or "be", in lower case, unlike the names matched by
    // named().
    const QStringList parts = text.split(u',');
    if (parts.size() != 4 || (parts[2] != u"le" && parts[2] != u"be")) return std::nullopt;
    // Columns and rows are joined again so that integers checks them as one pair, each at least 1.
    const auto size = integers(parts[0] + u',' + parts[1], 2, 1, INT_MAX);
    const auto noData = integers(parts[3], 1, bil::heightLowest, bil::heightHighest);
    if (!size || !noData) return std::nullopt;
    // "1201,1201,be,-32768" gives 1201 columns, 1201 rows, true for big-endian and -32768 as the
    // missing-sample value.
    return CliLayout{(*size)[0], (*size)[1], parts[2] == u"be", noData->front()};
}

// "N" or "WxH", at least one sample each way; whether memory holds them is
// known once the region is.
std::optional<std::pair<int, int>> outputSize(const QString &text)
{
    // Lower-casing lets "2X3" pass; text with more than two 'x'-separated parts is refused before
    // any number is read.
    const QStringList parts = text.toLower().split(u'x');
    if (parts.size() > 2) return std::nullopt;
    // A single part gives a count of one, so front and back are the same value: "512" gives 512 x
    // 512, while "2x3" is read as "2,3" and gives 2 x 3.
    const auto sides = integers(parts.join(u','), int(parts.size()), 1, kMaxSide);
    if (!sides) return std::nullopt;
    return std::pair{sides->front(), sides->back()};
}

// The value of the choice named, in any case; none for another name.
template <typename Value>
std::optional<Value> named(const QString &name,
                           std::initializer_list<std::pair<const char *, Value>> choices)
{
    // The first choice whose name matches, ignoring case, wins.
    for (const auto &[choice, value] : choices)
        if (name.compare(QLatin1String(choice), Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

// A usage error's text, or nothing.
using Fault = std::optional<QString>;

// What the options give, each taken on its own; their combinations are
// checked once all are in.
struct Taken
{
    // The options being built; checkOutput and checkRegion finish it once every row has run.
    CliOptions o;
    // The kind named by --type; when it is absent, checkOutput may fill it from the engine's type.
    std::optional<bil::ImageKind> type;
    // When the type comes from the engine, checkOutput copies engineOption into typeOption so that
    // a mismatch message names --engine.
    QString typeOption, engineOption; // "--type exr", "--engine unity", as given
    QString bbox, tiles;              // as given, for the combinations' messages
    // Checked in ParseCommandLine (it needs --engine) and passed to bil::applyEngine.
    bool keepDegrees = false;
    // Checked in checkRegion, which needs --bbox with it and then marks the box as longitude and
    // latitude.
    bool lonLat = false;
};

// One option: how it is declared, and how its value (the given one, else its
// default) is taken; help and version take nothing.
struct Row
{
    QCommandLineOption option;
    // Null for help and version, which ParseCommandLine skips and reads by name; otherwise returns
    // no value on success and the message on failure.
    Fault (*take)(const QString &value, Taken &taken);
};

// An option that only sets a flag of Taken.
template <bool Taken::*Flag> Fault setFlag(const QString &, Taken &t)
{
    // A pointer-to-member template parameter lets --keep-degrees and --bbox-lonlat share this one
    // function.
    t.*Flag = true;
    return {};
}

// Every option, in the order of the help.
const std::vector<Row> &rows()
{
    // Built once, on the first call. Its order is also the order in which the take functions run,
    // so when several options are wrong the first one in this table is reported, whatever order
    // they came in on the command line.
    static const std::vector<Row> table{
        {QCommandLineOption{
             {"o", "export"},
             "Writes the texture and heightmap as OUTPUT with \"-tx\" and \"-ht\" before the "
             "extension, as the window does: terrain.png gives terrain.-tx.png and "
             "terrain.-ht.png. With several inputs OUTPUT is a folder that gets <input "
             "stem>.-tx.png and <input stem>.-ht.png for each input. A missing folder is made.",
             "OUTPUT"},
         [](const QString &v, Taken &t) -> Fault {
             // Kept as given; checkOutput may add the type's extension to it.
             t.o.output = v;
             return {};
         }},
        {QCommandLineOption{"type",
                            "png, bmp, png16 for a 16-bit PNG heightmap, r16 for a raw one "
                            "(little-endian, rows from the top), exr for heights in metres as "
                            "32-bit floats, or tif32 for them as a float GeoTIFF; the last three "
                            "beside a PNG texture. Default: OUTPUT's extension, png for a folder.",
                            "TYPE"},
         [](const QString &v, Taken &t) -> Fault {
             // Kept so that checkOutput can compare it with the extension of OUTPUT; typeOption
             // quotes the option in that message.
             t.type = bil::imageKind(v);
             if (!t.type)
                 return QStringLiteral("--type %1: give png, bmp, png16, r16, exr or tif32.")
                     .arg(v);
             t.typeOption = QStringLiteral("--type %1").arg(v);
             return {};
         }},
        {QCommandLineOption{
             "engine",
             "Makes the heightmap for a game engine or Blender: the type it imports best (unreal: "
             "png16, unity: r16, godot and blender: exr), the sidecar, square cells on the ground "
             "(a grid in degrees reprojected to UTM, unless --keep-degrees), and no missing cell: "
             "voids filled as --fill-voids does, those beyond its reach at the lowest height. "
             "Unreal and Unity take square sizes (Unreal: 127 to 8129, Unity: 33 to 4097): the "
             "largest square on the ground about the region's centre, at --size or the size "
             "nearest to the square's side. Godot and Blender take the region as it is.",
             "unreal|unity|godot|blender"},
         [](const QString &v, Taken &t) -> Fault {
             // No match means the name is refused; engineOption is kept for checkOutput's
             // messages.
             t.o.engine = bil::engineNamed(v);
             if (!t.o.engine)
                 return QStringLiteral("--engine %1: give unreal, unity, godot or blender.").arg(v);
             t.engineOption = QStringLiteral("--engine %1").arg(v);
             return {};
         }},
        {QCommandLineOption{"keep-degrees",
                            "With --engine, keeps a grid in degrees in degrees rather than "
                            "reprojecting it to UTM; its cells are then not square on the ground."},
         setFlag<&Taken::keepDegrees>},
        {QCommandLineOption{
             "sidecar",
             "Writes <name>.-ht.json beside each heightmap: its size, spacing and height range, "
             "and the numbers Unreal, Unity, Terrain3D and Blender ask for on import. --engine "
             "implies it."},
         [](const QString &, Taken &t) -> Fault {
             // Only sets the flag; bil::applyEngine may also set it when --engine is given.
             t.o.exportOptions.sidecar = true;
             return {};
         }},
        {QCommandLineOption{
             "hillshade",
             "Writes <name>.-hs.png (.bmp beside a BMP texture) beside each texture: the relief "
             "shaded in greys from 1 (unlit) to 255, from the heights of the 16-bit heightmap and "
             "the cells' spacing on the ground (a grid in degrees measured on the WGS 84 "
             "ellipsoid), as gdaldem hillshade -compute_edges shades it. See --shading and "
             "--light."},
         [](const QString &, Taken &t) -> Fault {
             // --shading and --light depend on this flag: ParseCommandLine refuses them without
             // it.
             t.o.exportOptions.maps.hillshade = true;
             return {};
         }},
        {QCommandLineOption{"shading",
                            "How --hillshade lights the relief: single (one light, see --light), "
                            "multidirectional (lights from 225, 270, 315 and 360 degrees, each "
                            "weighed by how it lies across the slope) or combined (one light, "
                            "darker as the slope steepens). Default: single.",
                            "single|multidirectional|combined"},
         [](const QString &v, Taken &t) -> Fault {
             // Names are matched ignoring case, so "Combined" is accepted.
             const auto shading =
                 named<bil::Shading>(v, {{"single", bil::Shading::Single},
                                         {"multidirectional", bil::Shading::Multidirectional},
                                         {"combined", bil::Shading::Combined}});
             if (!shading)
                 return QStringLiteral("--shading %1: give single, multidirectional or combined.")
                     .arg(v);
             t.o.exportOptions.maps.shading = *shading;
             return {};
         }},
        {QCommandLineOption{"light",
                            "Where --hillshade's light stands: its azimuth, clockwise from north, "
                            "and its altitude above the horizon, in degrees. Default: 315,45.",
                            "AZIMUTH,ALTITUDE"},
         [](const QString &v, Taken &t) -> Fault {
             // Both numbers must first lie within -360 to 360; the altitude is then held to 0 to
             // 90, so "315,45" passes and "315,95" fails, while a negative azimuth such as
             // "-45,30" passes.
             const auto l = decimals(v, 2, -360, 360);
             if (!l || (*l)[1] < 0 || (*l)[1] > 90)
                 return QStringLiteral("--light %1: give AZIMUTH,ALTITUDE in degrees, the "
                                       "altitude from 0 to 90.")
                     .arg(v);
             t.o.exportOptions.maps.azimuth = (*l)[0];
             t.o.exportOptions.maps.altitude = (*l)[1];
             return {};
         }},
        {QCommandLineOption{"slope",
                            "Writes <name>.-sl.png (.bmp beside a BMP texture) beside each "
                            "texture: the slope from 0 to 90 degrees as greys from 0 to 255, from "
                            "the same heights and spacing as --hillshade."},
         [](const QString &, Taken &t) -> Fault {
             // Only sets the flag; the slope's spacing and heights come with the other maps'
             // options.
             t.o.exportOptions.maps.slope = true;
             return {};
         }},
        {QCommandLineOption{"normal-map",
                            "Writes <name>.-nm.png (.bmp beside a BMP texture) beside each "
                            "texture: the surface's normals from the same heights and spacing as "
                            "--hillshade, east in red, north in green (opengl: Unity, Godot, "
                            "Blender) or south (directx: Unreal) and up in blue, flat as 128, "
                            "128, 255.",
                            "opengl|directx"},
         [](const QString &v, Taken &t) -> Fault {
             // The option takes a value, so the kind of normals is always stated; anything but
             // opengl or directx is refused.
             const auto normals = named<bil::Normals>(
                 v, {{"opengl", bil::Normals::OpenGL}, {"directx", bil::Normals::DirectX}});
             if (!normals) return QStringLiteral("--normal-map %1: give opengl or directx.").arg(v);
             t.o.exportOptions.maps.normals = *normals;
             return {};
         }},
        {QCommandLineOption{"crop",
                            "Exports only the cells X0 <= x < X1, Y0 <= y < Y1 of each grid "
                            "(default: the whole grid). A crop beyond a grid fails that input.",
                            "X0,Y0,X1,Y1"},
         [](const QString &v, Taken &t) -> Fault {
             // All four values must be 0 or more and the crop at least one cell each way:
             // "0,0,10,5" gives 10 x 5 cells. Whether it fits inside a grid is known only when
             // that input is read.
             const auto c = integers(v, 4, 0, INT_MAX);
             if (!c || (*c)[0] >= (*c)[2] || (*c)[1] >= (*c)[3])
                 return QStringLiteral(
                            "--crop %1: give X0,Y0,X1,Y1 with 0 <= X0 < X1 and 0 <= Y0 < Y1.")
                     .arg(v);
             t.o.crop = CliCrop{(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
             return {};
         }},
        {QCommandLineOption{"bbox",
                            "Exports only the cells whose centres lie inside the box, in the "
                            "grid's own coordinates (or longitude and latitude with "
                            "--bbox-lonlat), instead of --crop.",
                            "WEST,SOUTH,EAST,NORTH"},
         [](const QString &v, Taken &t) -> Fault {
             // Bounding by -DBL_MAX and DBL_MAX refuses infinities as well as NaN; any finite
             // coordinates are taken, and the grid decides what they mean.
             const auto b = decimals(v, 4, -DBL_MAX, DBL_MAX);
             if (!b || (*b)[0] >= (*b)[2] || (*b)[1] >= (*b)[3])
                 return QStringLiteral("--bbox %1: give WEST,SOUTH,EAST,NORTH with WEST < EAST and "
                                       "SOUTH < NORTH.")
                     .arg(v);
             t.o.box = bil::MapBox{(*b)[0], (*b)[1], (*b)[2], (*b)[3]};
             // The text as given is kept only for checkRegion's message about longitude and
             // latitude.
             t.bbox = v;
             return {};
         }},
        {QCommandLineOption{
             "bbox-lonlat",
             "--bbox is in degrees of longitude and latitude (WGS 84), converted to a projected "
             "grid's coordinates."},
         setFlag<&Taken::lonLat>},
        {QCommandLineOption{
             "mosaic",
             "Makes all INPUTs one grid, placed by their georeference (headerless tiles by an SRTM "
             "name), exported as one: OUTPUT is then an image name."},
         [](const QString &, Taken &t) -> Fault {
             // Changes how checkOutput decides on a folder and makes checkWriters look at the
             // first input only.
             t.o.mosaic = true;
             return {};
         }},
        {QCommandLineOption{
             "size",
             "Resamples the smoothed region to exactly N x N, or W x H, samples, each standing for "
             "the centre of its share of the region, as GDAL's -outsize does.",
             "N|WxH"},
         [](const QString &v, Taken &t) -> Fault {
             // A single N sets both width and height to N.
             const std::optional<std::pair<int, int>> s = outputSize(v);
             if (!s)
                 return QStringLiteral("--size %1: give N or WxH, each from 1 to %2.")
                     .arg(v, QString::number(kMaxSide));
             t.o.exportOptions.width = s->first;
             t.o.exportOptions.height = s->second;
             return {};
         }},
        {QCommandLineOption{
             "tiles",
             "Splits each output into C x R tiles that share their edge row and column, named "
             "<name>_x<column>_y<row>, all mapped to one height range; the samples less one must "
             "divide into them.",
             "CxR"},
         [](const QString &v, Taken &t) -> Fault {
             const std::optional<std::pair<int, int>> c = outputSize(v);
             // The product is formed in 64 bits, since two counts of up to kMaxSide each would
             // overflow int; requiring an 'x' refuses a plain count such as "4".
             if (!c || int64_t(c->first) * c->second > kMaxTiles || !v.contains(u'x'))
                 return QStringLiteral("--tiles %1: give CxR, such as 2x2, of at most %2 tiles in "
                                       "all.")
                     .arg(v, QString::number(kMaxTiles));
             t.o.exportOptions.tilesAcross = c->first;
             t.o.exportOptions.tilesDown = c->second;
             // Kept for checkRegion's message when the sizes do not divide into the tiles.
             t.tiles = v;
             return {};
         }},
        {QCommandLineOption{
             "utm",
             "Reprojects a grid in degrees to the UTM zone of the region's centre (WGS 84), in "
             "square cells of the region's north-south cell size (or --size), centred on that "
             "centre; a grid in map coordinates keeps them."},
         [](const QString &, Taken &t) -> Fault {
             // Only sets the flag; --exact-transform is refused later unless this flag is on,
             // whether set here or by the engine.
             t.o.exportOptions.utm = true;
             return {};
         }},
        {QCommandLineOption{
             "exact-transform",
             "Where a grid is reprojected to UTM, transforms the place of every sample exactly. "
             "Otherwise, as gdalwarp does, places along each row are transformed exactly at "
             "both ends and halfway for as long as the place halfway lies off the straight line "
             "between, and taken on those lines in between, within half a thousandth of a cell."},
         [](const QString &, Taken &t) -> Fault {
             // Only sets the flag; ParseCommandLine checks it against utm once bil::applyEngine
             // has run.
             t.o.exportOptions.exactTransform = true;
             return {};
         }},
        {QCommandLineOption{
             "resample",
             "How --size resamples: cubic (default), bilinear or nearest. Missing samples take no "
             "part.",
             "METHOD", "cubic"},
         [](const QString &v, Taken &t) -> Fault {
             // This option has a default of "cubic", so the row runs even when the option is not
             // given and always sets the resampling.
             const std::optional<bil::Resampling> resampling =
                 named<bil::Resampling>(v, {{"cubic", bil::Resampling::Cubic},
                                            {"bilinear", bil::Resampling::Bilinear},
                                            {"nearest", bil::Resampling::Nearest}});
             if (!resampling)
                 return QStringLiteral("--resample %1: give cubic, bilinear or nearest.").arg(v);
             t.o.exportOptions.resampling = *resampling;
             return {};
         }},
        {QCommandLineOption{
             "fill-voids",
             "Fills missing cells at most DISTANCE cells (default 100) from a valid one with the "
             "smoothest surface through the valid cells around them, before smoothing and "
             "resampling; farther ones stay missing.",
             "DISTANCE"},
         [](const QString &v, Taken &t) -> Fault {
             // ParseCommandLine has already rewritten the option as "--fill-voids=N", supplying
             // the default distance when none followed it, so a value always reaches this row.
             const auto distance = integers(v, 1, 1, 100000);
             if (!distance)
                 return QStringLiteral("--fill-voids=%1: give a distance in cells from 1 to "
                                       "100000.")
                     .arg(v);
             t.o.exportOptions.fillVoids = distance->front();
             return {};
         }},
        {QCommandLineOption{
             "smooth",
             "Smooths the heights over (2 R + 1)^2 cells first, R from 0 to 4 (default 0).", "R",
             "0"},
         [](const QString &v, Taken &t) -> Fault {
             // The default "0" makes this row run every time, so the radius is always set.
             const auto r = integers(v, 1, 0, kMaxRadius);
             if (!r)
                 return QStringLiteral("--smooth %1: give a whole number from 0 to %2.")
                     .arg(v, QString::number(kMaxRadius));
             t.o.radius = r->front();
             return {};
         }},
        {QCommandLineOption{
             "layout",
             "The layout of inputs without a header: columns, rows, byte order (le or be) and the "
             "missing-sample value, e.g. 1201,1201,be,-32768. Without it they are read with the "
             "layout dialog's pre-set, and the log says so.",
             "COLUMNS,ROWS,le|be,NODATA"},
         [](const QString &v, Taken &t) -> Fault {
             // No layout is returned for any malformed text; the error message repeats the
             // expected form.
             t.o.layout = parseLayout(v);
             if (!t.o.layout)
                 return QStringLiteral("--layout %1: give COLUMNS,ROWS,le|be,NODATA, e.g. "
                                       "1201,1201,be,-32768.")
                     .arg(v);
             return {};
         }},
        {QCommandLineOption{
             "colors",
             "Reads the colour table from FILE instead of RELIEVA.txt or the installed one.",
             "FILE"},
         [](const QString &v, Taken &t) -> Fault {
             // The path is stored before it is checked, and only that it names an existing file is
             // checked here; whether its table can be used is found out when the export runs.
             t.o.colors = v;
             if (!QFileInfo(v).isFile()) return QStringLiteral("--colors %1: no such file.").arg(v);
             return {};
         }},
        {QCommandLineOption{"range",
                            "Maps the heights LO and HI (metres, decimals allowed) to black and "
                            "white in every heightmap instead of each region's own lowest and "
                            "highest height.",
                            "LO,HI"},
         [](const QString &v, Taken &t) -> Fault {
             // Both heights must lie within the bil height limits, and LO equal to HI is allowed,
             // as in "0,0".
             const auto r = decimals(v, 2, bil::heightLowest, bil::heightHighest);
             if (!r || (*r)[0] > (*r)[1])
                 return QStringLiteral("--range %1: give LO,HI with LO <= HI, in metres from %2 "
                                       "to %3.")
                     .arg(v, QString::number(bil::heightLowest),
                          QString::number(bil::heightHighest));
             t.o.exportOptions.range = bil::HeightRange{(*r)[0], (*r)[1]};
             return {};
         }},
        {QCommandLineOption{"common-range",
                            "Maps the lowest and highest height found over all inputs (smoothed, "
                            "cropped) to black and white, so that tiles' heightmaps agree where "
                            "they meet."},
         [](const QString &, Taken &t) -> Fault {
             // checkRegion refuses this together with --range.
             t.o.commonRange = true;
             return {};
         }},
        {QCommandLineOption{
             "world-file", "Writes a world file beside each image of a grid whose file places it."},
         [](const QString &, Taken &t) -> Fault {
             // Only sets the flag; which grids carry a place in their file is known only once they
             // are read.
             t.o.exportOptions.worldFiles = true;
             return {};
         }},
        {QCommandLineOption{{"q", "quiet"}, "Tells only failures."},
         [](const QString &, Taken &t) -> Fault {
             // Only sets the flag; RunCommandLine, as declared, also drops the progress line under
             // -q.
             t.o.quiet = true;
             return {};
         }},
        {QCommandLineOption{{"h", "help"}, "Shows this help and exits."}, nullptr},
        {QCommandLineOption{{"v", "version"}, "Shows the program's version and exits."}, nullptr},
    };
    // A reference to the static table, which lives as long as the program.
    return table;
}

// Holds the parser with every option from the table and the INPUT positional argument. Help and
// version are ordinary rows here, not Qt's built-in options, so ParseCommandLine checks them by
// name.
struct Parser
{
    QCommandLineParser parser;

    Parser()
    {
        // This text appears below the usage line in helpText.
        parser.setApplicationDescription(
            "Turns elevation grids into a colour texture and a greyscale heightmap each.\nWithout "
            "--export, relieva [FILE] opens the window (and FILE in it).\nExit status: 0 all "
            "exported, 1 some input failed, 2 a usage error.");
        for (const Row &row : rows())
            parser.addOption(row.option);
        parser.addPositionalArgument(
            "INPUT", "Elevation grids: BIL, HGT, GeoTIFF, ASCII grid, GridFloat.", "INPUT...");
    }

    QString helpText() const
    {
        const QString text = parser.helpText();
        // Everything up to the first line break of Qt's help, its own usage line, is replaced by
        // one that puts --export first; the rest is kept, starting at that line break.
        return QStringLiteral("Usage: relieva --export OUTPUT [options] INPUT...") +
               text.sliced(text.indexOf(u'\n'));
    }

    // Looks an option up by one of its names given as a C string.
    bool isSet(const char *name) const { return parser.isSet(QString::fromLatin1(name)); }
};

CliCommand usageError(const QString &text)
{
    // A usage error carries no options, only the message.
    return {CliCommand::Action::UsageError, {}, text};
}

// The output, its type and the inputs it is written for, as the options
// together give them; the output's name takes the type's extension.
Fault checkOutput(Taken &t)
{
    CliOptions &o = t.o;
    // Checked first, since with no inputs none of the later tests would mean anything.
    if (o.inputs.isEmpty()) return QStringLiteral("No input files.");
    // A folder: several inputs not joined, or a name that says so.
    const QString suffix = QFileInfo(o.output).suffix();
    // With two inputs and no --mosaic, "out" is a folder; a single "terrain.png" is a file unless
    // it ends in '/' or a directory of that name exists.
    o.outputIsFolder = (o.inputs.size() > 1 && !o.mosaic) || o.output.endsWith(u'/') ||
                       QFileInfo(o.output).isDir();
    // A mosaic is written as one image, so its output cannot be a folder.
    if (o.mosaic && o.outputIsFolder)
        return QStringLiteral("--export %1: a mosaic is one image name, not a folder.")
            .arg(o.output);
    // An image name that is a folder already is no fault of the inputs' number.
    if (o.outputIsFolder && bil::imageKind(suffix))
        return QStringLiteral("--export %1: %2 OUTPUT is a folder, not an image name.")
            .arg(o.output, o.inputs.size() > 1 && !o.mosaic
                               ? QStringLiteral("with several inputs")
                               : QStringLiteral("a folder of that name exists, so"));
    // A folder's own suffix is ignored; only a file name can give the type.
    const std::optional<bil::ImageKind> fromName =
        o.outputIsFolder ? std::nullopt : bil::imageKind(suffix);
    // The type given, else the engine's.
    if (!t.type && o.engine) {
        // The engine's type text is looked up as if it had been given with --type, but only when
        // --type was not given.
        t.type = bil::imageKind(QString::fromLatin1(o.engine->type));
        t.typeOption = t.engineOption;
    }
    // The explicit or engine type wins over the name's; when both exist they must have the same
    // extension.
    const std::optional<bil::ImageKind> chosen = t.type ? t.type : fromName;
    // For example, --type exr with --export terrain.png is refused and the message suggests the
    // name up to bil::extensionStart followed by the exr type's extension.
    if (t.type && fromName && fromName->extension != t.type->extension)
        return QStringLiteral("%1 writes %2, which does not match --export %3: give --export %4.")
            .arg(t.typeOption, t.type->extension, o.output,
                 o.output.left(bil::extensionStart(o.output)) + t.type->extension);
    // A file name must yield a type somehow, but a folder may go without one; o.extension and
    // heightmapBits then keep the values CliOptions starts with.
    if (!o.outputIsFolder && !chosen)
        return QStringLiteral("--export %1: the name must end in .png, .bmp, .r16, .exr or .tif, "
                              "or give --type.")
            .arg(o.output);
    if (chosen) {
        o.extension = chosen->extension;
        o.exportOptions.heightmapBits = chosen->heightmapBits;
        // A file name whose suffix names no type, such as "terrain" with --type png16, gets the
        // chosen extension appended.
        if (!o.outputIsFolder && !fromName) o.output += o.extension;
    }
    return {};
}

// The region, the tiles and the heights' range, as the options together give them.
Fault checkRegion(Taken &t)
{
    CliOptions &o = t.o;
    // Both choose the region, so only one may be given.
    if (o.crop && o.box) return QStringLiteral("--crop and --bbox exclude each other.");
    if (t.lonLat && !o.box) return QStringLiteral("--bbox-lonlat needs --bbox.");
    if (t.lonLat) {
        const bil::MapBox &b = *o.box;
        // The box is checked against the longitude and latitude limits only when --bbox-lonlat is
        // given; otherwise its numbers are in the grid's own coordinates.
        if (b.west < -bil::maxLongitude || b.east > bil::maxLongitude ||
            b.south < -bil::maxLatitude || b.north > bil::maxLatitude)
            return QStringLiteral("--bbox %1 with --bbox-lonlat: longitudes lie from -%2 to %2, "
                                  "latitudes from -%3 to %3.")
                .arg(t.bbox, QString::number(bil::maxLongitude), QString::number(bil::maxLatitude));
        // Marks the box so that its corners are converted to a projected grid's coordinates when
        // the export runs.
        o.box->lonLat = true;
    }
    const bil::ExportOptions &e = o.exportOptions;
    // A side of zero samples passes any tile count; otherwise the samples less one must be a
    // multiple of it, because neighbouring tiles share their edge row and column.
    const auto divides = [](int samples, int parts) {
        return samples == 0 || (samples - 1) % parts == 0;
    };
    // For example, --size 1025 with --tiles 4x4 passes since 1024 % 4 == 0, while --size 1000
    // fails since 999 % 4 == 3.
    if (!divides(e.width, e.tilesAcross) || !divides(e.height, e.tilesDown))
        return QStringLiteral("--tiles %1: --size %2 x %3 less one does not divide into them.")
            .arg(t.tiles, QString::number(e.width), QString::number(e.height));
    // A fixed range and a range gathered over all inputs cannot both decide the heightmap's black
    // and white.
    if (o.commonRange && e.range)
        return QStringLiteral("--range and --common-range exclude each other.");
    return {};
}

// No two inputs written to the same names.
Fault checkWriters(const CliOptions &o)
{
    // The key is the output's cleaned absolute path, so "out/a.png" and "./out/a.png" are the
    // same; the value is the first input that claimed it.
    QHash<QString, QString> writer; // output → the input that writes it
    // A mosaic writes a single output, so its first input stands for all of them.
    for (const QString &input : o.mosaic ? o.inputs.first(1) : o.inputs) {
        // Into a folder, "x/N45E006.hgt" and "y/N45E006.hgt" both give the same name there, and
        // the second is reported.
        const QString out = CliOutputName(o, input);
        const QString key = QDir::cleanPath(QFileInfo(out).absoluteFilePath());
        if (const auto it = writer.constFind(key); it != writer.constEnd())
            return QStringLiteral("%1 and %2 would both be written to %3.").arg(*it, input, out);
        writer.insert(key, input);
    }
    return {};
}

} // namespace

// Tells the command line from the window: true as soon as any argument names one of the table's
// options, on its own or as "name=value".
bool WantsCommandLine(const QStringList &arguments)
{
    // The program's name is skipped; the std::min keeps an empty list from being sliced past its
    // end.
    for (const QString &argument : arguments.sliced(std::min<qsizetype>(1, arguments.size()))) {
        // Arguments after "--" are file names, never options.
        if (argument == u"--") break;
        // Exact names only: Qt's own window options such as -reverse share
        // first letters with the short ones.
        for (const Row &row : rows())
            for (const QString &name : row.option.names()) {
                // One-letter names take a single dash and the others two, as the parser spells
                // them: "-q", "--quiet".
                const QString dashed =
                    (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
                // "--export=out" and "-q" match, but "-qv" or "-quiet" do not, because only the
                // exact spellings are compared.
                if (argument == dashed || argument.startsWith(dashed + u'=')) return true;
            }
    }
    return false;
}

CliCommand ParseCommandLine(const QStringList &arguments)
{
    // A fresh parser for each call, set up with every option in the table.
    Parser p;
    QCommandLineParser &parser = p.parser;
    // --fill-voids may come without its distance, which Qt's parser cannot
    // take: a whole number after it is its distance, anything else is not.
    QStringList given = arguments;
    // Starts after the program's name and stops at "--", so a file literally named --fill-voids
    // after it is left alone.
    for (qsizetype i = 1; i < given.size() && given[i] != u"--"; ++i) {
        if (given[i] != u"--fill-voids") continue;
        bool number = false;
        // "--fill-voids 50 a.hgt" becomes "--fill-voids=50 a.hgt"; "--fill-voids a.hgt" becomes
        // "--fill-voids=" plus the default distance, keeping a.hgt as an input; "--fill-voids -5"
        // takes -5, which its row then refuses.
        if (i + 1 < given.size()) given[i + 1].toInt(&number);
        // takeAt removes the distance from the list, so the loop's next step lands on the argument
        // after it; a form already written as "--fill-voids=30" does not match and passes through
        // unchanged.
        given[i] = QStringLiteral("--fill-voids=") +
                   (number ? given.takeAt(i + 1) : QString::number(bil::defaultFillDistance));
    }
    // Unknown options and missing values are reported in the parser's own words.
    if (!parser.parse(given)) return usageError(parser.errorText());
    // Help and version are answered before --export is required, so "relieva --help" works on its
    // own; help wins when both are given.
    if (p.isSet("help")) return {CliCommand::Action::Help, {}, p.helpText()};
    if (p.isSet("version"))
        return {CliCommand::Action::Version, {}, QStringLiteral("relieva " RELIEVA_VERSION)};
    if (!p.isSet("export"))
        return usageError(QStringLiteral("Missing --export OUTPUT: the command line writes "
                                         "images. (relieva FILE alone opens FILE in the window.)"));
    // The parser keeps every value given, so a second --export would otherwise be ignored
    // silently.
    if (parser.values(QStringLiteral("export")).size() > 1)
        return usageError(QStringLiteral("--export is given more than once."));

    Taken t;
    // Every positional argument is an input; checkOutput refuses an empty list.
    t.o.inputs = parser.positionalArguments();
    for (const Row &row : rows()) {
        // A row runs when its option is given or has a default, as --resample and --smooth do;
        // rows without a take function are skipped.
        if (!row.take || !(parser.isSet(row.option) || !row.option.defaultValues().isEmpty()))
            continue;
        // value() gives the last value given, or the default; the first row that reports a fault
        // ends the parse.
        if (const Fault fault = row.take(parser.value(row.option), t)) return usageError(*fault);
    }
    if (t.keepDegrees && !t.o.engine)
        return usageError(QStringLiteral("--keep-degrees goes with --engine."));
    // These are tested with isSet, so only options actually given are refused without --hillshade.
    for (const char *light : {"shading", "light"})
        if (parser.isSet(QString::fromLatin1(light)) && !t.o.exportOptions.maps.hillshade)
            return usageError(QStringLiteral("--%1 goes with --hillshade.").arg(light));
    // checkOutput comes before checkWriters, which needs the folder decision and the extension it
    // settles.
    if (const Fault fault = checkOutput(t)) return usageError(*fault);
    if (const Fault fault = checkRegion(t)) return usageError(*fault);
    // The engine's settings are applied only after the output and region checks pass, and before
    // the exact-transform check, whose message lets --engine stand in for --utm unless
    // --keep-degrees is given.
    if (t.o.engine) bil::applyEngine(*t.o.engine, t.o.exportOptions, t.keepDegrees);
    if (t.o.exportOptions.exactTransform && !t.o.exportOptions.utm)
        return usageError(QStringLiteral("--exact-transform goes with --utm, or with --engine "
                                         "without --keep-degrees."));
    // Last, since the names it compares depend on everything settled above.
    if (const Fault fault = checkWriters(t.o)) return usageError(*fault);
    // The filled options are moved into the command; the message is empty.
    return {CliCommand::Action::Export, std::move(t.o), {}};
}

QString CliOutputName(const CliOptions &options, const QString &input)
{
    // A single image name is used as it stands, whatever the input, which is why checkWriters
    // looks at a mosaic's first input only.
    if (!options.outputIsFolder) return options.output;
    // completeBaseName drops only the last suffix, so "data/a.b.hgt" gives a.b followed by the
    // extension, inside the output folder.
    return QDir(options.output).filePath(QFileInfo(input).completeBaseName() + options.extension);
}
