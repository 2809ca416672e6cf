#include "cli/uCliExport.h"

#include "elevation/export/uEngines.h"
#include "elevation/export/uExport.h"
#include "elevation/grid/uText.h"
#include "elevation/process/uFill.h"
#include "elevation/process/uReproject.h"
#include "elevation/read/uHeader.h"
#include "elevation/read/uLoad.h"
#include "elevation/read/uMosaic.h"
#include "elevation/read/uReader.h"
#include "elevation/render/uColorTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

class Batch
{
public:
    Batch(const CliOptions &options, QTextStream &log, CliProgressLine &line)
        : o(options), log(log), line(line)
    {
        // A mosaic is one grid made of all inputs, named by the first.
        if (o.mosaic)
            jobs.push_back({o.inputs.size() > 1
                                ? QStringLiteral("%1 + %2").arg(
                                      o.inputs[0], QString::number(o.inputs.size() - 1))
                                : o.inputs[0],
                            o.inputs});
        else
            for (const QString &input : o.inputs)
                jobs.push_back({input, {input}});
    }

    int run()
    {
        bil::ExportOptions exportOptions = o.exportOptions;
        if (o.commonRange) {
            const std::optional<bil::HeightRange> common = scanAll();
            if (!common) return summary();
            exportOptions.range = common;
            if (!o.quiet)
                log << "Common height range: " << bil::heightText(common->lowest) << " to "
                    << bil::heightText(common->highest) << " m" << Qt::endl;
        }
        for (qsizetype k = 0; k < qsizetype(jobs.size()); ++k)
            if (!failed.contains(k)) exportOne(k, exportOptions);
        return summary();
    }

private:
    // What is exported as one: an input, or all of them as a mosaic.
    struct Job
    {
        QString name;
        QStringList paths;
    };

    // An input read, and the region of it to export.
    struct Opened
    {
        bil::Grid grid;
        bil::CellRegion region;
    };

    const CliOptions &o;
    QTextStream &log;
    CliProgressLine &line;
    std::vector<Job> jobs;
    bool boxOutside = false; // a --bbox held no cell of some grid: a usage error
    std::map<qsizetype, QString> failed;

    QString step(qsizetype k) const
    {
        return QStringLiteral("[%1/%2] ").arg(QString::number(k + 1), QString::number(jobs.size()));
    }

    void fail(qsizetype k, const QString &why)
    {
        failed.emplace(k, why);
        line.clear();
        log << step(k) << jobs[size_t(k)].name << ": failed: " << why << Qt::endl;
    }

    // What the core warns of while an input is read or exported: heights read
    // as missing, a colour table of no use.
    std::function<void(const QString &)> warning()
    {
        return [this](const QString &text) {
            line.clear();
            log << "relieva: warning: " << text << Qt::endl;
        };
    }

    // Where the window would ask for the layout: the one given, or the
    // dialog's pre-set where it surely fits the file. A header that is there
    // but of no use, or a file the pre-set does not fit, is refused.
    bool askLayout(const QString &path, bil::GridLayout &layout)
    {
        if (o.layout) {
            layout = {o.layout->bigEndian, o.layout->width, o.layout->height, o.layout->noData};
            return true;
        }
        if (const std::optional<QString> problem = bil::headerLayoutProblem(path))
            throw bil::Error(problem->toStdString());
        const QFileInfo input(path);
        if (!input.isFile() || !input.isReadable()) return true; // said where it is read
        const qint64 needed = layout.width * layout.height * 2;
        if (input.size() != needed)
            throw bil::Error(QStringLiteral("\"%1\" has no header, and its %2 bytes are not the %3 "
                                            "that %4 x %5 samples need: give its layout with "
                                            "--layout COLUMNS,ROWS,le|be,NODATA.")
                                 .arg(path, QString::number(input.size()), QString::number(needed),
                                      QString::number(layout.width), QString::number(layout.height))
                                 .toStdString());
        line.clear();
        if (!o.quiet)
            log << path << ": no header; read as " << layout.width << " x " << layout.height << ", "
                << (layout.bigEndian ? "be" : "le") << ", missing " << layout.noData
                << " (the layout dialog's pre-set; --layout gives another)" << Qt::endl;
        return true;
    }

    // Reads input k and checks the region; nullopt after telling why not.
    std::optional<Opened> open(qsizetype k)
    {
        const Job &job = jobs[size_t(k)];
        const QString &path = job.paths[0];
        // A header's own sizes are refused, or its -1 taken for a cancel,
        // without a word of the header: name it, the key and the value.
        const auto refused = [&](const QString &why) {
            fail(k, bil::headerLayoutProblem(path).value_or(why));
            return std::nullopt;
        };
        std::optional<bil::Grid> grid;
        try {
            bil::LoadCallbacks callbacks;
            callbacks.askLayout = [this](const QString &p, bil::GridLayout &l) {
                return askLayout(p, l);
            };
            callbacks.progress = line.progress();
            callbacks.warn = warning();
            if (readsRegionOnly())
                callbacks.wanted = [this](const bil::GridSource &s) { return wantedCells(s); };
            grid =
                o.mosaic ? bil::loadMosaic(job.paths, callbacks) : bil::loadGrid(path, callbacks);
        } catch (const bil::Error &e) {
            if (e.kind() == bil::ErrorKind::Refused) return refused(QString::fromUtf8(e.what()));
            fail(k, QString::fromUtf8(e.what()));
            return std::nullopt;
        } catch (const std::exception &e) {
            fail(k, QString::fromUtf8(e.what()));
            return std::nullopt;
        }
        line.clear();
        if (!grid) return refused(QStringLiteral("nothing was read."));
        const int w = grid->width(), h = grid->height();
        if (o.box) {
            const std::optional<bil::CellRegion> boxed = boxCells(k, *grid);
            if (!boxed) return std::nullopt;
            return Opened{std::move(*grid), *boxed};
        }
        const CliCrop c = o.crop.value_or(CliCrop{0, 0, w, h});
        if (c.x1 > w || c.y1 > h) {
            fail(k, QStringLiteral("the region %1,%2,%3,%4 lies outside its %5 x %6 grid.")
                        .arg(QString::number(c.x0), QString::number(c.y0), QString::number(c.x1),
                             QString::number(c.y1), QString::number(w), QString::number(h)));
            return std::nullopt;
        }
        return Opened{std::move(*grid), {c.x0, c.y0, c.x1, c.y1}};
    }

    // Whether an export reads no cell beyond its region's smoothing margin:
    // not where voids are filled from around them, nor where it is resampled.
    bool readsRegionOnly() const
    {
        const bil::ExportOptions &e = o.exportOptions;
        return !o.mosaic && e.fillVoids == 0 && e.width == 0 && !e.utm && !o.engine;
    }

    // The cells of source an export reads: its region and the smoothing's
    // margin; nullopt (all of them) where the region is not one, which is
    // told once the grid is read.
    std::optional<bil::CellRegion> wantedCells(const bil::GridSource &s) const
    {
        if (s.width > INT32_MAX || s.height > INT32_MAX) return std::nullopt;
        const int w = int(s.width), h = int(s.height);
        bil::CellRegion r{0, 0, w, h};
        if (o.box) {
            if (!s.geo) return std::nullopt;
            try {
                r = bil::boxRegion(*o.box, *s.geo, w, h);
            } catch (const std::exception &) {
                return std::nullopt;
            }
        } else if (o.crop) {
            if (o.crop->x1 > w || o.crop->y1 > h) return std::nullopt;
            r = {o.crop->x0, o.crop->y0, o.crop->x1, o.crop->y1};
        }
        const int64_t margin = int64_t(o.radius) + 1;
        return bil::CellRegion{
            int(std::max<int64_t>(0, r.x0 - margin)), int(std::max<int64_t>(0, r.y0 - margin)),
            int(std::min<int64_t>(w, r.x1 + margin)), int(std::min<int64_t>(h, r.y1 + margin))};
    }

    // The cells of grid inside --bbox; nullopt after telling why there are none.
    std::optional<bil::CellRegion> boxCells(qsizetype k, const bil::Grid &grid)
    {
        const bil::MapBox &b = *o.box;
        const auto number = [](double v) { return QString::number(v, 'g', 12); };
        const QString box =
            QStringLiteral("--bbox %1,%2,%3,%4%5")
                .arg(number(b.west), number(b.south), number(b.east), number(b.north),
                     b.lonLat ? QStringLiteral(" --bbox-lonlat") : QString());
        if (!grid.geo) {
            fail(k, QStringLiteral("%1: the grid does not say where it lies.").arg(box));
            return std::nullopt;
        }
        bil::CellRegion region{};
        try {
            region = bil::boxRegion(b, *grid.geo, grid.width(), grid.height());
        } catch (const std::exception &e) {
            fail(k, QStringLiteral("%1: %2").arg(box, QString::fromUtf8(e.what())));
            return std::nullopt;
        }
        if (region.columns() == 0) {
            boxOutside = true;
            fail(k, QStringLiteral("%1 holds no cell centre of the grid.").arg(box));
            return std::nullopt;
        }
        return region;
    }

    // The first pass of --common-range: every input smoothed and scanned over
    // its region. Nullopt when no input could be read.
    std::optional<bil::HeightRange> scanAll()
    {
        std::optional<bil::HeightRange> common;
        for (qsizetype k = 0; k < qsizetype(jobs.size()); ++k) {
            const std::optional<Opened> in = open(k);
            if (!in) continue;
            bil::HeightRange range;
            try {
                // The heights as the export will have them: voids filled.
                std::optional<bil::Grid> filled;
                if (o.exportOptions.fillVoids > 0)
                    filled = bil::filledVoids(in->grid.view(), in->grid.geo,
                                              o.exportOptions.fillVoids, bil::coreCount(),
                                              line.progress(), jobs[size_t(k)].name);
                range = bil::regionHeightRange(filled ? filled->view() : in->grid.view(),
                                               o.radius, in->region,
                                               o.exportOptions.heightmapBits);
            } catch (const std::exception &e) {
                fail(k, QString::fromUtf8(e.what()));
                continue;
            }
            if (!o.quiet)
                log << step(k) << "scanned " << jobs[size_t(k)].name << ": heights "
                    << bil::heightText(range.lowest) << " to " << bil::heightText(range.highest)
                    << " m" << Qt::endl;
            common = common ? bil::HeightRange{std::min(common->lowest, range.lowest),
                                               std::max(common->highest, range.highest)}
                            : range;
        }
        return common;
    }

    void exportOne(qsizetype k, const bil::ExportOptions &exportOptions)
    {
        QElapsedTimer timer;
        timer.start();
        const std::optional<Opened> in = open(k);
        if (!in) return;
        const QString output = CliOutputName(o, jobs[size_t(k)].paths[0]);
        const bil::ExportNames names = bil::exportFileNames(output);
        QStringList images;
        for (const QString &image : bil::writtenImages(names, exportOptions.maps))
            images << image;
        bil::ExportOptions options = exportOptions;
        options.progress = line.progress();
        const bool tiled = options.tilesAcross * options.tilesDown > 1;
        if (options.worldFiles && in->grid.turned)
            warning()(QStringLiteral("%1 lies turned against north, which no world file here "
                                     "can place; none is written.")
                          .arg(jobs[size_t(k)].name));
        const std::optional<bil::GeoReference> &geo = in->grid.geo;
        if (options.utm && !o.engine && geo && !geo->geographic)
            warning()(QStringLiteral("The grid is in map coordinates already; \"%1\" keeps them.")
                          .arg(QDir::toNativeSeparators(output)));
        bil::ExportReport report;
        try {
            if (options.width == 0 && o.engine && !o.engine->sizes.empty()) {
                // The engine's size nearest to the side of the square it takes,
                // whole: the tiles divide the size it picks, not the square's.
                bil::ExportOptions whole = options;
                whole.tilesAcross = whole.tilesDown = 1;
                const bil::ExportPlan square = bil::planExport(
                    in->grid.width(), in->grid.height(), geo, output, in->region, whole);
                options.width = options.height = bil::nearestEngineSize(
                    o.engine->sizes, std::max(square.width, square.height));
            }
            report = bil::exportRegion(in->grid.view(), geo, output, o.radius, in->region,
                                       options, warning());
        } catch (const std::exception &e) {
            fail(k, QString::fromUtf8(e.what()));
            return;
        }
        line.clear();
        if (o.engine && std::abs(report.cellX - report.cellY) > 1e-3 * report.cellY)
            warning()(QStringLiteral("%1: the cells are %2 x %3 %4, not square on the ground; "
                                     "the sidecar gives both.")
                          .arg(jobs[size_t(k)].name, QString::number(report.cellX, 'f', 2),
                               QString::number(report.cellY, 'f', 2), report.cellUnits));
        if (!o.quiet)
            log << step(k) << jobs[size_t(k)].name << " -> " << images.join(QStringLiteral(", "))
                << (tiled ? QStringLiteral(" in %1 x %2 tiles")
                                .arg(QString::number(options.tilesAcross),
                                     QString::number(options.tilesDown))
                          : QString())
                << " (" << written(report, in->region) << ", "
                << QString::number(timer.elapsed() / 1000.0, 'f', 2) << " s)" << Qt::endl;
    }

    // What an export wrote, as the log tells it: "heights 12 to 840 m,
    // reprojected to UTM 32N, 4033 x 4033 of cells 120,0-4920,4800, 445
    // missing cells: 440 filled, 5 at the lowest height".
    static QString written(const bil::ExportReport &r, const bil::CellRegion &asked)
    {
        QStringList parts{
            QStringLiteral("heights %1 to %2 m")
                .arg(bil::heightText(r.range.lowest), bil::heightText(r.range.highest))};
        if (r.utmEpsg) parts << QStringLiteral("reprojected to ") + bil::utmZoneName(r.utmEpsg);
        const bil::CellRegion taken{r.x0, r.y0, r.x1, r.y1};
        if (r.width != asked.columns() || r.height != asked.rows() || r.utmEpsg ||
            taken.x0 != asked.x0 || taken.y0 != asked.y0 || taken.x1 != asked.x1 ||
            taken.y1 != asked.y1)
            parts << QStringLiteral("%1 x %2 samples of cells %3,%4-%5,%6")
                         .arg(QString::number(r.width), QString::number(r.height),
                              QString::number(r.x0), QString::number(r.y0),
                              QString::number(r.x1), QString::number(r.y1));
        if (r.missing > 0 || r.lowered > 0 || r.leftMissing > 0)
            parts << missingText(r);
        return parts.join(QStringLiteral(", "));
    }

    static QString missingText(const bil::ExportReport &r)
    {
        QStringList fates;
        if (r.filled) fates << QStringLiteral("%1 filled").arg(r.filled);
        if (r.lowered) fates << QStringLiteral("%1 at the lowest height").arg(r.lowered);
        if (r.leftMissing) fates << QStringLiteral("%1 left without a height").arg(r.leftMissing);
        return QStringLiteral("%1 missing cells: %2")
            .arg(QString::number(r.missing), fates.join(QStringLiteral(", ")));
    }

    int summary()
    {
        if (o.quiet && failed.empty()) return CliExitSuccess;
        const qsizetype n = qsizetype(jobs.size()), done = n - qsizetype(failed.size());
        log << "Exported " << done << " of " << n
            << (o.mosaic ? " mosaic"
                : n == 1 ? " input"
                         : " inputs");
        if (!failed.empty()) {
            QStringList names;
            for (const auto &[k, why] : failed)
                names << jobs[size_t(k)].name;
            log << "; failed: " << names.join(QStringLiteral(", "));
        }
        log << '.' << Qt::endl;
        if (boxOutside) return CliExitUsage;
        return failed.empty() ? CliExitSuccess : CliExitSomeFailed;
    }
};

// Why mkpath failed: the first part of folder that is a file, or the
// system's reason for the first part that could not be made.
QString folderProblem(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    for (qsizetype end = clean.indexOf(u'/', 1);; end = clean.indexOf(u'/', end + 1)) {
        const QString part = end < 0 ? clean : clean.first(end);
        const QFileInfo info(part);
        if (info.exists() && !info.isDir())
            return QStringLiteral("\"%1\" is a file, not a folder.")
                .arg(QDir::toNativeSeparators(part));
        if (!info.exists() && ::mkdir(QFile::encodeName(part).constData(), 0777) != 0)
            return QString::fromLocal8Bit(std::strerror(errno)) + u'.';
        if (end < 0) return QStringLiteral("the system did not say why.");
    }
}

} // namespace

int RunCliExport(const CliOptions &options, QTextStream &log, CliProgressLine &&line)
{
    // The texture's colours: the table given, or the one the window reads.
    CliOptions run = options;
    const QString table = options.colors.isEmpty() ? bil::colorTableFound() : options.colors;
    if (!table.isEmpty()) {
        bil::ColorTableRead read = bil::readColorTable(table);
        if (!read.problem.isEmpty() && !options.colors.isEmpty()) {
            log << "relieva: --colors: " << read.problem << Qt::endl;
            return CliExitUsage;
        }
        if (!read.problem.isEmpty()) log << "relieva: warning: " << read.problem << Qt::endl;
        if (read.colors)
            run.exportOptions.colors =
                std::make_shared<const bil::ColorLut>(std::move(*read.colors));
    } else {
        // The window shows the transparent texture at once; here it would go unseen.
        log << "relieva: warning: no colour table, neither RELIEVA.txt in the working directory "
               "nor "
            << bil::defaultColorTable() << "; textures will be transparent." << Qt::endl;
    }
    // Told here, as each input's failure to write would only say the file is missing.
    if (const QString folder =
            options.outputIsFolder ? options.output : QFileInfo(options.output).path();
        !QDir().mkpath(folder)) {
        log << "relieva: "
            << QStringLiteral("the folder \"%1\" cannot be made: %2")
                   .arg(QDir::toNativeSeparators(folder), folderProblem(folder))
            << Qt::endl;
        return CliExitUsage;
    }
    Batch batch(run, log, line);
    return batch.run();
}

int RunCommandLine(const QStringList &arguments)
{
    const CliCommand command = ParseCommandLine(arguments);
    switch (command.action) {
    case CliCommand::Action::Help:
    case CliCommand::Action::Version:
        QTextStream(stdout) << command.text << Qt::endl;
        return CliExitSuccess;
    case CliCommand::Action::UsageError:
        QTextStream(stderr) << "relieva: " << command.text << Qt::endl
                            << "Try relieva --help." << Qt::endl;
        return CliExitUsage;
    case CliCommand::Action::Export:
        break;
    }
    QTextStream log(stderr);
    const bool terminal = !command.options.quiet && isatty(fileno(stderr));
    return RunCliExport(command.options, log, CliProgressLine(terminal ? stderr : nullptr));
}
