#pragma once

// Grid files as the tests write them, and grids loaded as values: written
// once here so that every test writes a header, a sample file or an ASCII
// grid the same way.

#include "elevation/read/uLoad.h"

#include "tests/support/fileBytes.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

// 16-bit samples as a file of raw samples holds them.
inline QByteArray samplesAsBytes(const std::vector<int16_t> &samples, bool bigEndian)
{
    QByteArray bytes(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto v = uint16_t(samples[i]);
        if (bigEndian)
            qToBigEndian(v, bytes.data() + 2 * i);
        else
            qToLittleEndian(v, bytes.data() + 2 * i);
    }
    return bytes;
}

// Writes file with the samples and, when given, a header beside it: the
// file's name up to its first dot, with ".hdr".
inline void writeBil(const QString &file, const std::vector<int16_t> &samples, bool bigEndian,
                     const std::optional<QByteArray> &header = std::nullopt)
{
    writeFile(file, samplesAsBytes(samples, bigEndian));
    const QFileInfo info(file);
    if (header)
        writeFile(info.path() + u'/' + info.fileName().section(u'.', 0, 0) + ".hdr", *header);
}

// An ESRI ASCII grid of width x height cells: its size, the rest of the
// header as given, then the cells row by row as height gives them.
inline QByteArray esriAsciiGrid(int width, int height, const QByteArray &header,
                                const std::function<QByteArray(int x, int y)> &cell)
{
    QByteArray text = "ncols " + QByteArray::number(width) + "\nnrows " +
                      QByteArray::number(height) + '\n' + header;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            text += cell(x, y) + (x + 1 < width ? " " : "\n");
    return text;
}

// The grid of file loaded as a value with no callbacks, or an empty grid
// after failing the test.
inline bil::Grid loadedGrid(const QString &file)
{
    std::optional<bil::Grid> grid = bil::loadGrid(file, {});
    EXPECT_TRUE(grid) << file.toStdString();
    return grid ? std::move(*grid) : bil::Grid();
}
