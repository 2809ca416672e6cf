/*
 * Holds the main window's texts in English and Japanese as function-local tables, and builds from
 * them the notes the window shows. frmMainTexts picks a table on each call, and every other
 * function here reads its texts through it, so they all follow the same language. doingText gives
 * the progress panel's text for a step of the work. QtNameFilters turns the pipe-separated filter
 * strings into Qt name filters. SavedRangeNote and SavedNote build the lines of the note shown
 * after a save from the export report, the crop and the heightmap's bit depth.
 */
#include "mainwindow/uFrmMainTexts.h"

#include "components/uFMXUtils.h"
#include "elevation/export/uEngines.h"
#include "elevation/uFMXBILUtils.h"
#include "mainwindow/uSaveChoices.h"

#include <QKeySequence>

#include <algorithm>
#include <cmath>

const FrmMainTexts &frmMainTexts()
{
    // Aggregate initialisation fills FrmMainTexts by position, so each string must stay at the
    // place of its member; a new text goes in at the matching place in both tables.
    static const FrmMainTexts english{
        QStringLiteral("Height Smoothing"),
        QStringLiteral("All Type|*.bil;*.hgt;*.bin;*.tif;*.tiff;*.asc;*.flt;*|BIL File|*.bil|"
                       "HGT File|*.hgt|BIN File|*.bin|GeoTIFF File|*.tif;*.tiff|"
                       "ASCII Grid File|*.asc|GridFloat File|*.flt"),
        QStringLiteral("Bitmap File|*.bmp|PNG File|*.png|PNG File, 16-bit heightmap|*.png|"
                       "RAW File, 16-bit heightmap|*.r16|OpenEXR File, heights in metres|*.exr|"
                       "GeoTIFF File, heights in metres|*.tif"),
        QStringLiteral("Open"),
        QStringLiteral("Save"),
        QStringLiteral("About"),
        QStringLiteral("Heights %1 m to %2 m · %3 m per grey level"),
        QStringLiteral("All heights %1 m"),
        QStringLiteral("Heights %1 m to %2 m"),
        QStringLiteral("Unreal Z scale %1 · Unity height %2 m"),
        QStringLiteral("%1 cells were missing: %2"),
        QStringLiteral("%1 cells have no height: %2"),
        QStringLiteral("%1 filled"),
        QStringLiteral("%1 set to the lowest height"),
        QStringLiteral("%1 %2"),
        QStringLiteral("black in the heightmap"),
        QStringLiteral("NaN in the heightmap"),
        QStringLiteral("drawn as 0 m"),
        QStringLiteral(", "),
        QStringLiteral("Open a grid (%1)"),
        QStringLiteral("Save the texture and the heightmap (%1)"),
        QStringLiteral("About RELIEVA (%1)"),
        QStringLiteral("Open a grid with the Open button, %1, or by dropping its file here."),
        QStringLiteral("No colour table was found: textures will be transparent."),
        QStringLiteral("Looked for %1 and %2."),
        QStringLiteral("Looked for %1."),
        QStringLiteral("\"%1\" or \"%2\" already exists.\nDo you want to replace them?"),
        QStringLiteral("Replace"),
        QStringLiteral("Cancel"),
        QStringLiteral("Reading %1… %2 %"),
        QStringLiteral("Writing %1… %2 %"),
        QStringLiteral("Filling voids in %1… %2 %"),
        QStringLiteral("Resampling %1… %2 %"),
        QStringLiteral("Reprojecting %1… %2 %"),
        QStringLiteral("Waiting for %1… %2 %")};
    // Must list the same members in the same order as the English table, since it fills
    // FrmMainTexts by position too.
    static const FrmMainTexts japanese{
        QStringLiteral("高度平滑化"),
        QStringLiteral(
            "全ての対応ファイル|*.bil;*.hgt;*.bin;*.tif;*.tiff;*.asc;*.flt;*|BIL ファイル|*.bil|"
            "HGT ファイル|*.hgt|BIN ファイル|*.bin|GeoTIFF ファイル|*.tif;*.tiff|"
            "ASCII グリッド ファイル|*.asc|GridFloat ファイル|*.flt"),
        QStringLiteral(
            "Bitmap ファイル|*.bmp|PNG ファイル|*.png|PNG ファイル（16 ビット高さ）|*.png|"
            "RAW ファイル（16 ビット高さ）|*.r16|OpenEXR ファイル（メートル単位の高さ）|*.exr|"
            "GeoTIFF ファイル（メートル単位の高さ）|*.tif"),
        QStringLiteral("開く"),
        QStringLiteral("保存"),
        QStringLiteral("…について"),
        QStringLiteral("高さ %1 m ～ %2 m・1 階調 %3 m"),
        QStringLiteral("高さは全て %1 m"),
        QStringLiteral("高さ %1 m ～ %2 m"),
        QStringLiteral("Unreal の Z スケール %1・Unity の高さ %2 m"),
        QStringLiteral("%1 セルが欠損: %2"),
        QStringLiteral("%1 セルに高さなし: %2"),
        QStringLiteral("%1 セルを補間"),
        QStringLiteral("%1 セルを最低の高さに"),
        QStringLiteral("%1 セルは%2"),
        QStringLiteral("高さマップで黒"),
        QStringLiteral("高さマップで NaN"),
        QStringLiteral("0 m として描画"),
        QStringLiteral("、"),
        QStringLiteral("グリッドを開く (%1)"),
        QStringLiteral("テクスチャと高さマップを保存 (%1)"),
        QStringLiteral("RELIEVA について (%1)"),
        QStringLiteral("「開く」ボタン、%1、またはファイルのドロップでグリッドを開きます。"),
        QStringLiteral("色テーブルが見つからないため、テクスチャは透明になります。"),
        QStringLiteral("探した場所: %1、%2"),
        QStringLiteral("探した場所: %1"),
        QStringLiteral("「%1」または「%2」は既に存在します。\n置き換えますか？"),
        QStringLiteral("置き換える"),
        QStringLiteral("キャンセル"),
        QStringLiteral("%1 を読み込み中… %2 %"),
        QStringLiteral("%1 を書き込み中… %2 %"),
        QStringLiteral("%1 の欠損を補間中… %2 %"),
        QStringLiteral("%1 をリサンプリング中… %2 %"),
        QStringLiteral("%1 を再投影中… %2 %"),
        QStringLiteral("%1 の解放を待機中… %2 %")};
    // Both tables are built once, on the first call, but IsJapanese is asked on every call, so the
    // choice between them is made again each time.
    return IsJapanese() ? japanese : english;
}

const QString &doingText(bil::Doing doing)
{
    const FrmMainTexts &t = frmMainTexts();
    // Each enumerator has its own case; the return after the switch catches a value outside the
    // enumeration and gives the reading text for it.
    switch (doing) {
    case bil::Doing::Reading:
        return t.reading;
    case bil::Doing::Writing:
        return t.writing;
    case bil::Doing::Filling:
        return t.filling;
    case bil::Doing::Resampling:
        return t.resampling;
    case bil::Doing::Reprojecting:
        return t.reprojecting;
    case bil::Doing::Waiting:
        return t.waiting;
    }
    return t.reading;
}

QString keyText(const QKeySequence &key)
{
    // NativeText writes the key the platform's way, for example Ctrl+O on Windows and ⌘O on macOS.
    return key.toString(QKeySequence::NativeText);
}

QStringList QtNameFilters(const QString &filter)
{
    // Parts alternate between a description and its patterns, and i + 1 < size drops a trailing
    // description that has no patterns. For example, "BIL File|*.bil|GeoTIFF File|*.tif;*.tiff"
    // gives "BIL File (*.bil)" and "GeoTIFF File (*.tif *.tiff)".
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1].split(u';').join(u' '));
    return filters;
}

namespace {

// Three significant digits, never in exponent form: 5.97, 0.0232, 392.
QString metresText(double metres)
{
    // Zero, negatives and NaN all fail metres > 0 and give "0", so log10 is only ever taken of a
    // positive value.
    if (!(metres > 0)) return QStringLiteral("0");
    // Worked through: 5.97 has floor(log10) 0, so 2 decimals; 0.0232 has -2, so 4 decimals; 392
    // has 2, so 0 decimals. At 12345 the result would be -2, and the clamp to 0 keeps every
    // integer digit rather than three significant ones.
    const int decimals = std::max(0, 2 - int(std::floor(std::log10(metres))));
    return QString::number(metres, 'f', decimals);
}

// To the millimetre, without the decimals a whole number does not need:
// a resampled float's 2037.919189453125 is 2037.919, 1522 stays 1522.
QString millimetresText(double metres)
{
    // Rounding a small negative such as -0.0004 gives -0.0, and adding 0.0 turns it into +0.0
    // under IEEE arithmetic.
    return bil::heightText(std::round(metres * 1000) / 1000 + 0.0); // + 0.0: no "-0"
}

} // namespace

QString SavedRangeNote(const bil::HeightRange &range, int heightmapBits)
{
    const FrmMainTexts &t = frmMainTexts();
    // When every cell has one height the span is zero, so the note names that height and gives no
    // metres per level.
    if (range.lowest == range.highest) return t.flat.arg(millimetresText(range.lowest));
    const QString lowest = millimetresText(range.lowest), highest = millimetresText(range.highest);
    // For 32 bits only the range is given, with no metres per grey level.
    if (heightmapBits == 32) return t.heightsOnly.arg(lowest, highest);
    // Any bit depth other than 16 or 32 counts as 8 bits, with 255 steps. For example, heights
    // from 100 m to 1100 m give a span of 1000: at 16 bits 1000 / 65535 ≈ 0.01526, written 0.0153;
    // at 8 bits 1000 / 255 ≈ 3.92.
    const double levels = heightmapBits == 16 ? 65535.0 : 255.0;
    const double span = range.highest - range.lowest;
    const QString note = t.heights.arg(lowest, highest, metresText(span / levels));
    // Only a 16-bit note gets the second line: the Unreal Z scale to two decimals and the span, to
    // the millimetre, as Unity's height.
    if (heightmapBits != 16) return note;
    // What the engines that import 16 bits ask for first.
    return note + u'\n' +
           t.engineScales.arg(QString::number(bil::unrealZScale(range), 'f', 2),
                              millimetresText(span));
}

QString SavedNote(const bil::ExportReport &report, const std::array<int32_t, 4> &crop,
                  int heightmapBits)
{
    const FrmMainTexts &t = frmMainTexts();
    QStringList lines{SavedRangeNote(report.range, heightmapBits)};
    const auto [x0, y0, x1, y1] = crop;
    // The samples line is added only when the heights were reprojected, or when the written size
    // or cells differ from the crop. A crop of 0,0 – 100,100 written as 100 × 100 from those cells
    // adds nothing; a resample to 64 × 64 adds the line.
    if (report.utmEpsg || report.width != x1 - x0 || report.height != y1 - y0 || report.x0 != x0 ||
        report.y0 != y0 || report.x1 != x1 || report.y1 != y1)
        lines << writtenSamplesText(report.width, report.height,
                                    {report.x0, report.y0, report.x1, report.y1}, report.utmEpsg);
    // Takes the larger of the reported missing count and the sum of the three fates, so the count
    // given is never below what the fates add up to.
    const int64_t count =
        std::max(report.missing, report.filled + report.lowered + report.leftMissing);
    // With no cells missing, the note ends after the range and samples lines.
    if (count == 0) return lines.join(u'\n');
    // How the cells left without a height look depends on the bit depth: 8 bits draw them as 0 m,
    // 16 bits as black, and any other depth as NaN.
    const QString left = heightmapBits == 8 ? t.zero : heightmapBits == 16 ? t.black : t.nan;
    // When nothing was filled or lowered, one line gives the count and how those cells look, with
    // no list of fates.
    if (report.filled == 0 && report.lowered == 0) {
        lines << t.noHeight.arg(QString::number(count), left);
    } else {
        // Otherwise each fate with a non-zero count is listed, joined with the language's
        // separator. For example, 120 missing, 100 filled and 20 left at 16 bits reads "120 cells
        // were missing: 100 filled, 20 black in the heightmap".
        QStringList fates;
        if (report.filled) fates << t.filled.arg(QString::number(report.filled));
        if (report.lowered) fates << t.lowered.arg(QString::number(report.lowered));
        if (report.leftMissing) fates << t.leftAs.arg(QString::number(report.leftMissing), left);
        lines << t.missingCells.arg(QString::number(count), fates.join(t.joined));
    }
    return lines.join(u'\n');
}
