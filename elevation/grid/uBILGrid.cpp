/*
 * Holds the globals of the one loaded grid and answers sample questions from them. heightsView
 * prefers heldGrid when its size matches BILWidth and BILHeight, else BILRaw when gridUsable;
 * BILExactHeightAt reads through it and turns missing samples (NaN or BILNoData) into nullopt.
 */
#include "elevation/grid/uBILGrid.h"

#include <cmath>

QString BILFileName;
bool BILBigEndian = false;
int32_t BILWidth = 10800;
int32_t BILHeight = 4800;
int32_t BILNoData = BILHeightLowest;
int16_t BILRaw[BILCapacity];
int16_t BILData[BILCapacity];
int16_t BILMax = 0;
int16_t BILMin = 0;
uint32_t BILRange = 0;
std::optional<BILGeoReference> BILGeoRef;

std::function<void()> BILAskLayout;
std::function<void(const QString &)> BILShowError;

std::optional<int16_t> BILHeightAt(int x, int y)
{
    const std::optional<double> h = BILExactHeightAt(x, y);
    if (!h) return std::nullopt;
    // Real heights go through heightFrom; whole ones already are 16-bit values.
    return bil::heightsView().real ? bil::heightFrom(*h) : int16_t(*h);
}

std::optional<double> BILExactHeightAt(int x, int y)
{
    // The samples as read keep the missing flag that the working copy reads as 0.
    const bil::HeightsView heights = bil::heightsView();
    if (heights.width <= 0 || x < 0 || y < 0 || x >= BILWidth || y >= BILHeight)
        return std::nullopt;
    // Widened to 64 bits so the row offset cannot overflow int.
    const int64_t i = int64_t(y) * BILWidth + x;
    if (heights.real) {
        if (std::isnan(heights.real[i])) return std::nullopt;
        return heights.real[i];
    }
    if (heights.whole[i] == heights.noData) return std::nullopt;
    return heights.whole[i];
}

std::optional<QPointF> BILMapPosition(double column, double row)
{
    if (!BILGeoRef) return std::nullopt;
    const BILGeoReference &g = *BILGeoRef;
    // The 0.5 puts the point at the cell's centre: with left 10, top 50 and cells 0.1 wide and
    // high, cell (0, 0) gives (10.05, 49.95).
    return QPointF(g.left + (column + 0.5) * g.cellWidth, g.top - (row + 0.5) * g.cellHeight);
}

namespace bil {

Grid heldGrid;

HeightsView heightsView()
{
    // Whoever writes BILRaw directly leaves the heights of another grid held.
    if (heldGrid.width() > 0 && heldGrid.width() == BILWidth && heldGrid.height() == BILHeight)
        return heldGrid.view();
    if (!gridUsable()) return {};
    return {BILWidth, BILHeight, BILRaw, BILNoData, nullptr};
}

bool gridUsable()
{
    // The product is taken in 64 bits so that a huge layout cannot wrap below BILCapacity.
    return BILWidth > 0 && BILHeight > 0 && int64_t(BILWidth) * BILHeight <= BILCapacity;
}

void showError(const QString &text)
{
    if (BILShowError) BILShowError(text);
}

} // namespace bil
