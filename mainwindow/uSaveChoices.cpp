/*
 * Builds the row of save options inside the Save dialog (engine, output size, UTM reprojection,
 * tile counts and void filling) and a label under it that says what a save with those choices
 * would write. setGrid and setFileName give it the grid's size, georeference, crop and target
 * file. Every change of a control rebuilds the summary through applied and plan, the same pair
 * that turns the choices into ExportOptions. The engine leads the other choices: picking one ticks
 * UTM, refills the sizes from the engine's list, and forces void filling on while ownFill keeps
 * the user's own setting. state and setState carry the choices as a plain value.
 */
#include "mainwindow/uSaveChoices.h"

#include "components/uFMXUtils.h"
#include "elevation/export/uEngines.h"
#include "elevation/process/uFill.h"
#include "elevation/process/uReproject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct Texts
{
    QString engine, none, size, asCropped, nearest, square, squareTip, tiles, fill, fillTip;
    // The summary: writes, with the samples, reprojected, tiles and voids joined.
    QString writes, samples, reprojected, inTiles, voidsFilled, joined;
};

const Texts &texts()
{
    // The & in a text marks the mnemonic letter that Qt gives the label's buddy or the check box.
    static const Texts english{QStringLiteral("En&gine:"),
                               QStringLiteral("None"),
                               QStringLiteral("Si&ze:"),
                               QStringLiteral("As cropped"),
                               QStringLiteral("Nearest, %1 × %1"),
                               QStringLiteral("S&quare metres (UTM)"),
                               QStringLiteral("For a grid in longitude and latitude"),
                               QStringLiteral("T&iles:"),
                               QStringLiteral("Fill &voids"),
                               QStringLiteral("Missing cells up to %1 cells from a valid one "
                                              "take heights from the cells around them"),
                               QStringLiteral("Writes %1"),
                               QStringLiteral("%1 × %2 samples of cells %3, %4 – %5, %6"),
                               QStringLiteral("reprojected to %1"),
                               QStringLiteral("in %1 × %2 tiles"),
                               QStringLiteral("voids filled"),
                               QStringLiteral(", ")};
    static const Texts japanese{QStringLiteral("エンジン(&G):"),
                                QStringLiteral("なし"),
                                QStringLiteral("サイズ(&Z):"),
                                QStringLiteral("切り抜きのまま"),
                                QStringLiteral("最も近い %1 × %1"),
                                QStringLiteral("メートル単位の正方セル (UTM)(&Q)"),
                                QStringLiteral("経度・緯度のグリッドのみ"),
                                QStringLiteral("タイル(&I):"),
                                QStringLiteral("欠損を補間(&V)"),
                                QStringLiteral("有効なセルから %1 セル以内の欠損セルを、"
                                               "周りのセルから補います"),
                                QStringLiteral("書き出し: %1"),
                                QStringLiteral("%1 × %2 サンプル(セル %3, %4 – %5, %6)"),
                                QStringLiteral("%1 に再投影"),
                                QStringLiteral("%1 × %2 タイル"),
                                QStringLiteral("欠損を補間"),
                                QStringLiteral("、")};
    return IsJapanese() ? japanese : english;
}

// Widens box to its longest item and the arrow, which the look draws over
// the box's edge rather than beside its text.
void fitItems(QComboBox *box)
{
    box->setMinimumWidth(0);
    box->setMinimumWidth(box->sizeHint().width() + 20);
}

QSpinBox *tileBox(QWidget *parent, const QString &name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    // Setting the range moves QSpinBox's default value of 0 up to the minimum, so each box starts
    // at one tile.
    box->setRange(1, 64);
    return box;
}

} // namespace

QString writtenSamplesText(int width, int height, const bil::CellRegion &cells, int utmEpsg)
{
    const Texts &t = texts();
    QString text = t.samples.arg(QString::number(width), QString::number(height),
                                 QString::number(cells.x0), QString::number(cells.y0),
                                 QString::number(cells.x1), QString::number(cells.y1));
    // A utmEpsg of zero means no reprojection; otherwise the UTM zone's name is added after the
    // separator.
    if (utmEpsg) text += t.joined + t.reprojected.arg(bil::utmZoneName(utmEpsg));
    return text;
}

SaveChoices::SaveChoices(QWidget *parent)
    : QWidget(parent), engineBox(new QComboBox(this)), sizeBox(new QComboBox(this)),
      utmBox(new QCheckBox(this)), acrossBox(tileBox(this, QStringLiteral("tilesAcross"))),
      downBox(tileBox(this, QStringLiteral("tilesDown"))), fillBox(new QCheckBox(this)),
      summary(new QLabel(this))
{
    const Texts &t = texts();
    setObjectName(QStringLiteral("saveChoices"));
    engineBox->setObjectName(QStringLiteral("engine"));
    sizeBox->setObjectName(QStringLiteral("size"));
    utmBox->setObjectName(QStringLiteral("squareMetres"));
    // Each item's data is the engine's name, which engine() and state() read back; the None item
    // stores an empty string.
    engineBox->addItem(t.none, QString());
    for (const bil::Engine &e : bil::engines())
        engineBox->addItem(QString::fromUtf8(e.title), QString::fromLatin1(e.name));
    utmBox->setText(t.square);
    fillBox->setObjectName(QStringLiteral("fillVoids"));
    fillBox->setText(t.fill);
    // The tip names the same bil::defaultFillDistance that applied uses when the box is ticked.
    fillBox->setToolTip(t.fillTip.arg(bil::defaultFillDistance));
    engineBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sizeBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fitItems(engineBox);

    summary->setObjectName(QStringLiteral("saveSummary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout;
    column->addLayout(layout);
    column->addWidget(summary);
    // Adds a label whose mnemonic moves focus to the control, then the control itself, to the row.
    const auto labelled = [&](const QString &text, QWidget *buddy) {
        auto *label = new QLabel(text, this);
        label->setBuddy(buddy);
        layout->addWidget(label);
        layout->addWidget(buddy);
    };
    labelled(t.engine, engineBox);
    labelled(t.size, sizeBox);
    layout->addWidget(utmBox);
    labelled(t.tiles, acrossBox);
    layout->addWidget(new QLabel(QStringLiteral("×"), this));
    layout->addWidget(downBox);
    layout->addWidget(fillBox);
    layout->addStretch();

    // activated is emitted only for a choice made by the user, not for setCurrentIndex, so
    // setState's change of engine does not tick UTM or reset the size.
    connect(engineBox, &QComboBox::activated, this, [this] {
        // An engine wants square cells on the ground; unticked, degrees stay.
        if (engine()) utmBox->setChecked(true);
        // A new engine resets the size to the nearest entry; without an engine it resets to As
        // cropped (0). fillSizes falls back to index 0 when NearestSize is not in the list.
        fillSizes(engine() ? NearestSize : 0);
        followEngine();
        showSummary();
        emit engineChosen(engine());
    });
    // currentIndexChanged also fires for changes made in code; fillSizes blocks it while it
    // rebuilds the list.
    connect(sizeBox, &QComboBox::currentIndexChanged, this, &SaveChoices::showSummary);
    // A UTM toggle goes through choicesChanged because the nearest size, and so its entry's label,
    // depends on whether the plan is in square metres.
    connect(utmBox, &QCheckBox::toggled, this, &SaveChoices::choicesChanged);
    connect(acrossBox, &QSpinBox::valueChanged, this, &SaveChoices::showSummary);
    connect(downBox, &QSpinBox::valueChanged, this, &SaveChoices::showSummary);
    connect(fillBox, &QCheckBox::toggled, this, [this](bool on) {
        // A change is remembered only while the box is enabled; when followEngine ticks the
        // disabled box for an engine, ownFill keeps the earlier choice.
        if (fillBox->isEnabled()) ownFill = on;
        showSummary();
    });
    // Starts with an empty grid and no georeference, and passes the member crop back to itself so
    // it stays as it was initialised.
    setGrid(0, 0, std::nullopt, crop);
}

void SaveChoices::setGrid(int width, int height, const std::optional<bil::GeoReference> &geoRef,
                          const bil::CellRegion &region)
{
    gridWidth = width;
    gridHeight = height;
    geo = geoRef;
    crop = region;
    // UTM is offered only for a georeferenced grid in geographic coordinates; squareMetres also
    // needs the box enabled, so a box left ticked for any other grid has no effect.
    const bool geographic = geo && geo->geographic;
    utmBox->setEnabled(geographic);
    utmBox->setToolTip(geographic ? QString() : texts().squareTip);
    // Rebuilds the size list as well as the summary, since the nearest size depends on the grid,
    // the crop and the georeference.
    choicesChanged();
}

void SaveChoices::setFileName(const QString &name)
{
    fileName = name;
    showSummary();
}

void SaveChoices::choicesChanged()
{
    fillSizes(sizeBox->currentData().toInt());
    showSummary();
}

void SaveChoices::showSummary()
{
    const Texts &t = texts();
    bool problem = false;
    // Any bil::Error thrown while building the options or the plan is shown as the summary text
    // and marks the summary as a problem.
    try {
        const bil::ExportOptions options = applied({});
        const bil::ExportPlan p = plan(fileName, options);
        QStringList parts{writtenSamplesText(p.width, p.height, p.region, p.utm.epsg)};
        // Tiles are mentioned only when there is more than one tile in all.
        if (options.tilesAcross * options.tilesDown > 1)
            parts << t.inTiles.arg(QString::number(options.tilesAcross),
                                   QString::number(options.tilesDown));
        if (options.fillVoids > 0) parts << t.voidsFilled;
        summary->setText(t.writes.arg(parts.join(t.joined)));
    } catch (const bil::Error &e) {
        summary->setText(QString::fromUtf8(e.what()));
        problem = true;
    }
    // The look colours a problem through this property.
    if (summary->property("problem").toBool() != problem) {
        summary->setProperty("problem", problem);
        summary->style()->unpolish(summary);
        summary->style()->polish(summary);
    }
}

const bil::Engine *SaveChoices::engine() const
{
    return bil::engineNamed(engineBox->currentData().toString());
}

// The sizes the engine takes, with size chosen where it is one of them.
void SaveChoices::fillSizes(int size)
{
    const Texts &t = texts();
    const bil::Engine *e = engine();
    // The summary follows once the box is filled again.
    const QSignalBlocker quiet(sizeBox);
    sizeBox->clear();
    sizeBox->addItem(t.asCropped, 0);
    if (e && !e->sizes.empty()) {
        // This entry's label shows the size it would pick now, from the current grid, crop and UTM
        // choice; its data, NearestSize, lets applied work the size out again when it is used.
        sizeBox->addItem(t.nearest.arg(nearestSize(*e)), NearestSize);
        for (const int n : e->sizes)
            sizeBox->addItem(QStringLiteral("%1 × %1").arg(n), n);
    }
    // A size the list no longer offers falls back to As cropped at index 0.
    sizeBox->setCurrentIndex(std::max(0, sizeBox->findData(size)));
    // The box is disabled when As cropped is its only entry, that is, with no engine or an engine
    // without sizes.
    sizeBox->setEnabled(sizeBox->count() > 1);
    fitItems(sizeBox);
}

SaveChoices::State SaveChoices::state() const
{
    return {engineBox->currentData().toString(),
            sizeBox->currentData().toInt(),
            utmBox->isChecked(),
            acrossBox->value(),
            downBox->value(),
            ownFill};
}

void SaveChoices::setState(const State &state)
{
    // The engine is set first so that fillSizes lists that engine's sizes; setCurrentIndex does
    // not emit activated, so the engine handler's UTM tick and size reset do not run.
    engineBox->setCurrentIndex(std::max(0, engineBox->findData(state.engine)));
    fillSizes(state.size);
    utmBox->setChecked(state.utm);
    acrossBox->setValue(state.tilesAcross);
    downBox->setValue(state.tilesDown);
    // ownFill is set before followEngine so that, without an engine, the fill box shows the stored
    // choice.
    ownFill = state.fillVoids;
    followEngine();
    showSummary();
}

void SaveChoices::followEngine()
{
    const bool chosen = engine() != nullptr;
    // With an engine, filling is always on and the box cannot be changed; without one, the box
    // shows the user's own choice.
    fillBox->setEnabled(!chosen);
    fillBox->setChecked(chosen || ownFill);
}

bool SaveChoices::squareMetres() const
{
    return utmBox->isEnabled() && utmBox->isChecked();
}

int SaveChoices::nearestSize(const bil::Engine &e) const
{
    // Plans from default options with only the UTM choice and the engine applied, then picks the
    // engine size nearest the plan's longer side.
    bil::ExportOptions square;
    square.utm = squareMetres();
    bil::applyEngine(e, square, !square.utm);
    try {
        const bil::ExportPlan p =
            bil::planExport(gridWidth, gridHeight, geo, fileName, crop, square);
        return bil::nearestEngineSize(e.sizes, std::max(p.width, p.height));
    } catch (const bil::Error &) {
        // An empty crop, or a square at the grid's resolution beyond memory:
        // the crop's longer side stands in.
        return bil::nearestEngineSize(e.sizes, std::max(crop.columns(), crop.rows()));
    }
}

bil::ExportOptions SaveChoices::applied(bil::ExportOptions options) const
{
    const bil::Engine *e = engine();
    int size = sizeBox->currentData().toInt();
    // Worked out again on each call, so a kept NearestSize follows the current grid and crop.
    if (size == NearestSize) size = nearestSize(*e);
    options.width = options.height = size;
    options.utm = squareMetres();
    options.tilesAcross = acrossBox->value();
    options.tilesDown = downBox->value();
    options.fillVoids = fillBox->isChecked() ? bil::defaultFillDistance : 0;
    // The engine's settings are applied after the choices above; the third argument is true when
    // the grid is not being reprojected to UTM.
    if (e) bil::applyEngine(*e, options, !options.utm);
    return options;
}

bil::ExportPlan SaveChoices::plan(const QString &file, const bil::ExportOptions &options) const
{
    // The summary, nearestSize and any caller all plan from the same stored grid size,
    // georeference and crop.
    return bil::planExport(gridWidth, gridHeight, geo, file, crop, options);
}
