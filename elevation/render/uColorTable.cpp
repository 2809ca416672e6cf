/*
 * Reads a colour table file into a lookup of one colour per 16-bit height, and finds where such a
 * file lives. Each line of four fields is a threshold and a colour: the first such line only sets
 * the starting colour, and each later one paints the heights up to its threshold with the colour
 * before it. Failures come back as a problem text: an unreadable or empty file gives no table,
 * while a file with no colour lines gives an all-black one.
 */
#include "elevation/render/uColorTable.h"

#include "elevation/grid/uPaths.h"
#include "elevation/grid/uText.h"
#include "elevation/render/uRender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

void fillColors(bil::ColorLut &table, int from, int to, TAlphaColor color)
{
    // A reversed span, as from a threshold not above the previous one, paints nothing.
    if (from <= to)
        std::fill(table.begin() + (from + bil::heightOffset),
                  table.begin() + (to + bil::heightOffset) + 1, color);
}

// <prefix>/share/relieva/RELIEVA.txt for <prefix>/bin/relieva.
QString installedColorTable()
{
    // Without an executable path there is no installed table, and the places hold only the
    // working-directory name.
    const QString program = bil::executablePath();
    if (program.isEmpty()) return {};
    return QDir::cleanPath(QFileInfo(program).absolutePath() +
                           QStringLiteral("/" RELIEVA_DATA_FROM_BIN "/RELIEVA.txt"));
}

QString problem(const QString &path, const QString &what)
{
    return QStringLiteral("The colour table \"%1\" %2")
        .arg(bil::nativePath(QFileInfo(path).absoluteFilePath()), what);
}

} // namespace

namespace bil {

ColorTableRead readColorTable(const QString &path)
{
    QFile file(path);
    // Takes the file's own error text, so it serves both a failed open and a failure inside
    // forEachLine.
    const auto unreadable = [&] {
        return ColorTableRead{std::nullopt,
                              problem(file.fileName(), QStringLiteral("cannot be read (%1): "
                                                                      "textures will be "
                                                                      "transparent.")
                                                           .arg(file.errorString()))};
    };
    if (!file.open(QIODevice::ReadOnly)) return unreadable();
    ColorLut table(heightCount);
    bool first = true, anyLine = false, anyColor = false;
    TAlphaColor current = 0xFF000000;
    int fillStart = heightLowest;
    try {
        forEachLine(file, [&](QByteArrayView line) {
            anyLine = true;
            const auto fields = splitFields(line);
            // Any line of another field count ends the chance of a first line setting the starting
            // colour: the next colour line then paints up to its threshold in black.
            if (fields.size() != 4) {
                first = false;
                return;
            }
            anyColor = true;
            const TAlphaColor color =
                MakeColor(strToInt(fields[1]), strToInt(fields[2]), strToInt(fields[3]));
            if (first) {
                first = false;
                current = color;
                return;
            }
            // Thresholds beyond 16 bits are brought to the nearer end of the table.
            const int t = std::clamp(strToInt(fields[0]), heightLowest, heightHighest);
            fillColors(table, fillStart, t, current);
            fillStart = t + 1;
            current = color;
        });
    } catch (const Error &) {
        // An Error while reading or parsing drops the partial table.
        return unreadable();
    }
    if (!anyLine)
        return {std::nullopt, problem(file.fileName(),
                                      QStringLiteral("is empty: textures will be transparent."))};
    // With no colour lines, current is still opaque black, so the whole table is black.
    fillColors(table, fillStart, heightHighest, current);
    return {std::move(table),
            anyColor ? QString()
                     : problem(file.fileName(),
                               QStringLiteral("has no line of a height, red, green and blue: "
                                              "textures will be black."))};
}

QString &defaultColorTable()
{
    // Computed on the first call; the reference lets callers replace it.
    static QString path = installedColorTable();
    return path;
}

// Started from a desktop menu the working directory is the home folder,
// which rarely holds a table of its own: hence the installed one.
QStringList colorTablePlaces()
{
    QStringList places{QStringLiteral("RELIEVA.txt")};
    if (!defaultColorTable().isEmpty()) places << defaultColorTable();
    return places;
}

QString colorTableFound()
{
    // A relative name resolves against the working directory, so a table there is chosen over the
    // installed one.
    for (const QString &path : colorTablePlaces())
        if (QFile::exists(path)) return path;
    return {};
}

} // namespace bil
