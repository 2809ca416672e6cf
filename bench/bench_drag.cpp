// Dragging a crop line over the preview of a full-capacity grid: one pointer
// move is the handler, the crop display and the repaint of what changed.
#include "bench/terrain.h"
#include "components/uLineShape.h"
#include "elevation/uFMXBILUtils.h"
#include "mainwindow/uFrmMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

// Counts the paints of the preview, to be sure each move was painted.
class PaintCounter : public QObject
{
public:
    // Raised by one for each Paint event the watched widget receives, whatever caused the paint.
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a paint and 0 for anything else; returning false passes every
        // event on, so counting never stops the widget from painting.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

void openInWindow(TFrmMain &window, const QString &path)
{
    // The zero-delay timer must be queued before btOpenClick, which returns only once the dialog
    // closes; it fires inside the dialog's own event loop, types the path into the file name field
    // and accepts.
    QTimer::singleShot(0, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    });
    window.btOpenClick(nullptr);
}

void sendMouse(QWidget *target, QEvent::Type type, QPointF pos)
{
    // During press and move the left button is held, so buttons is LeftButton; on release the
    // button is no longer down, so buttons is NoButton.
    QMouseEvent event(type, pos, target->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void BM_DragLine(benchmark::State &state)
{
    const int areaWidth = int(state.range(0)), areaHeight = int(state.range(1));
    TFrmMain window([] {});
    // The window is 20 pixels wider and 80 taller than the two arguments, so those arguments set
    // the preview's size only through the window's size.
    window.resize(areaWidth + 20, 60 + areaHeight + 20);
    window.show();
    QApplication::processEvents();
    openInWindow(window, BenchGridFile());
    QWidget *image = window.findChild<QWidget *>(QStringLiteral("Image1"));
    auto *line = window.findChild<LineShape *>(QStringLiteral("LineX0"));
    PaintCounter counter;
    image->installEventFilter(&counter);
    QApplication::processEvents();

    // The press at (2, 10), in the line's own coordinates, starts the drag, so every move in the
    // loop arrives with the button held.
    sendMouse(line, QEvent::MouseButtonPress, QPointF(2, 10));
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        // x runs from 10 to width minus 11 in steps of 37; with a 640-wide preview, step 17 gives
        // 10 + 629 % 620 = 19.
        const double x = 10 + (step++ * 37) % (image->width() - 20);
        const auto start = std::chrono::steady_clock::now();
        // The event goes to the line, so the preview point is mapped into the line's coordinates.
        sendMouse(line, QEvent::MouseMove, line->mapFrom(image, QPointF(x, 50)));
        // Handling the pending events here puts the repaint inside the timed span.
        QApplication::processEvents();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    sendMouse(line, QEvent::MouseButtonRelease, QPointF(2, 10));
    // nth_element only partly sorts, enough to place the median; with 300 moves it is the element
    // at index 150.
    std::nth_element(times.begin(), times.begin() + ptrdiff_t(times.size() / 2), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    // About 1 means one paint for each move.
    state.counters["paints_per_move"] = double(counter.paints) / double(times.size());
}

} // namespace

BENCHMARK(BM_DragLine)
    ->Args({620, 400})
    ->Args({1900, 1000})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

namespace {

// Resizing the window rescales the preview once for the new size.
void BM_ResizePreview(benchmark::State &state)
{
    TFrmMain window([] {});
    window.resize(640, 480);
    window.show();
    QApplication::processEvents();
    openInWindow(window, BenchGridFile());
    QApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        // Step 1 gives 680 and step 2 gives 640, so every iteration changes the size and makes the
        // preview rescale.
        window.resize(640 + (++step % 2) * 40, 480);
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_ResizePreview)->Iterations(20)->Unit(benchmark::kMillisecond);
