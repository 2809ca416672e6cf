#pragma once

// The export's further choices, shown in the Save dialog under the file
// types: the engine the heightmap is made for, its size, square cells in
// metres for a grid in degrees, tiles, and voids filled; and under them what
// a save with them writes, or why it cannot.

#include "elevation/export/uExport.h"
#include "elevation/uFMXBILUtils.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
namespace bil {
struct Engine;
}

// "4033 × 4033 samples of cells 120, 0 – 4920, 4800, reprojected to UTM 32N"
// (utmEpsg 0: not reprojected), in the user's language.
QString writtenSamplesText(int width, int height, const bil::CellRegion &cells, int utmEpsg);

class SaveChoices : public QWidget
{
    Q_OBJECT

public:
    // What is chosen, as it is kept between runs.
    struct State
    {
        QString engine;   // the engine's name, or empty for none
        int size = 0;     // N for N x N, 0 as cropped, NearestSize the engine's nearest
        bool utm = false; // square metres, where the grid is in degrees
        int tilesAcross = 1, tilesDown = 1;
        bool fillVoids = false; // up to the command line's default distance
        bool operator==(const State &) const = default;
    };
    static constexpr int NearestSize = -1;

    explicit SaveChoices(QWidget *parent = nullptr);

    // The grid and the crop the choices are for: the square an engine takes
    // in it names the engine's nearest size, and square metres are offered
    // only for a grid in degrees.
    void setGrid(int gridWidth, int gridHeight, const std::optional<bil::GeoReference> &geo,
                 const bil::CellRegion &crop);
    // The file a save would write, which a problem names.
    void setFileName(const QString &fileName);
    State state() const;
    void setState(const State &state);
    const bil::Engine *engine() const;
    // options with the choices made: the size for the crop set, square
    // metres, tiles, voids filled, and the engine's sidecar.
    bil::ExportOptions applied(bil::ExportOptions options) const;
    // What a save to fileName with options (as applied gives them) writes of
    // the crop; throws bil::Error, naming what would do, when it cannot.
    bil::ExportPlan plan(const QString &fileName, const bil::ExportOptions &options) const;

signals:
    // The engine chosen by the user, or nullptr for none.
    void engineChosen(const bil::Engine *engine);

private:
    void fillSizes(int size);
    // Ticked, and offered for the grid.
    bool squareMetres() const;
    // The engine's size nearest to the side of the square it takes at the
    // grid's own resolution.
    int nearestSize(const bil::Engine &engine) const;
    // The sizes, which the square follows, and the summary.
    void choicesChanged();
    void showSummary();
    // An engine always fills voids: the box shows it ticked and unavailable,
    // and the user's own choice comes back with no engine.
    void followEngine();

    QComboBox *engineBox;
    QComboBox *sizeBox;
    QCheckBox *utmBox;
    QSpinBox *acrossBox;
    QSpinBox *downBox;
    QCheckBox *fillBox;
    bool ownFill = false; // the user's choice of filling, without an engine
    QLabel *summary;
    int gridWidth = 0, gridHeight = 0;
    std::optional<bil::GeoReference> geo;
    bil::CellRegion crop{0, 0, 0, 0};
    QString fileName;
};
