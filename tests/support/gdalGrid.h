#pragma once

// A grid value held against what GDAL reads from the same file.

#include "elevation/grid/uGrid.h"

#include "tests/support/fileBytes.h"
#include "tests/support/gdalTools.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// Band 1 of file in folder as GDAL decodes it, row by row, in doubles.
inline std::vector<double> gdalValues(const QString &file, const QString &folder)
{
    const QString raw = QDir(folder).filePath(QStringLiteral("gdal-values.raw"));
    runTool({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float64", "-b", "1", file, raw},
            folder);
    const QByteArray bytes = readFile(raw);
    std::vector<double> values(size_t(bytes.size()) / sizeof(double));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(double));
    return values;
}

// Expects grid to hold what GDAL reads from file in folder: its size, each
// height or its absence, and its place. Signed 16-bit samples (but an ASCII
// grid's) stay whole; every other type is kept as floats.
inline void expectGdalsGrid(const bil::Grid &grid, const QString &file, const QString &folder)
{
    const GdalInfo info = gdalInfo(file, folder);
    const std::vector<double> values = gdalValues(file, folder);
    ASSERT_EQ(grid.width(), info.width);
    ASSERT_EQ(grid.height(), info.height);
    ASSERT_EQ(values.size(), size_t(info.width) * size_t(info.height));
    const bool whole = info.type == "Int16" && info.driver != "AAIGrid";
    ASSERT_EQ(grid.isReal(), !whole) << info.type.toStdString();
    const bil::HeightsView &v = grid.view();
    if (whole && info.noData) {
        EXPECT_EQ(v.noData, *info.noData);
    }
    size_t wrong = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const bool missing =
            !std::isfinite(values[i]) || (info.noData && values[i] == *info.noData);
        const bool ok = whole ? (missing ? v.whole[i] == v.noData : v.whole[i] == values[i])
                              : (missing ? std::isnan(v.real[i]) : v.real[i] == float(values[i]));
        if (!ok && wrong++ == 0)
            ADD_FAILURE() << "sample " << i << " is "
                          << (whole ? double(v.whole[i]) : double(v.real[i])) << ", GDAL reads "
                          << values[i];
    }
    EXPECT_EQ(wrong, 0u);
    ASSERT_EQ(grid.geo.has_value(), info.geoTransform.has_value());
    if (const auto &t = info.geoTransform) {
        const auto near = [](double got, double want) {
            return std::abs(got - want) <= 1e-9 * std::max(1.0, std::abs(want));
        };
        EXPECT_TRUE(near(grid.geo->left, (*t)[0])) << grid.geo->left;
        EXPECT_TRUE(near(grid.geo->top, (*t)[3])) << grid.geo->top;
        EXPECT_TRUE(near(grid.geo->cellWidth, (*t)[1])) << grid.geo->cellWidth;
        EXPECT_TRUE(near(grid.geo->cellHeight, -(*t)[5])) << grid.geo->cellHeight;
        EXPECT_EQ(grid.geo->geographic, info.geographic);
    }
}
