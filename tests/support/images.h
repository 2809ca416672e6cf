#pragma once

// Images the program wrote, read back for comparison.

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

// The image at path in 32-bit ARGB, or a null image when it does not decode.
inline QImage decode(const QString &path)
{
    QImage image(path);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// A decoded heightmap's grey levels, row by row: 16-bit ones as they are
// stored, 8-bit ones through an 8-bit grey copy.
inline std::vector<int> levelsOf(const QImage &decoded)
{
    const bool deep = decoded.format() == QImage::Format_Grayscale16;
    const QImage image = deep ? decoded : decoded.convertToFormat(QImage::Format_Grayscale8);
    std::vector<int> levels;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            levels.push_back(deep ? reinterpret_cast<const uint16_t *>(line)[x] : line[x]);
    }
    return levels;
}
