// Paints a 4000 x 3000 panel shown whole at 0.23 zoom (920 x 690), as the single view shows it: a paper background
// and two transparent layers with strokes over about a third of the canvas each. The reference is what the canvas
// did at every paint before it kept reduced pictures: the layers composed at full size, then drawn smoothly at the
// zoom. Beside it: the first paint of the panel (each layer reduced with area averaging), a paint with nothing
// changed, and a paint after one piece of a stroke (64 x 64 canvas pixels changed on a layer, only those blocks
// reduced again). Prints the medians in milliseconds.

#include "benchpictures.h"
#include "benchtiming.h"
#include "layer.h"
#include "panel.h"
#include "placement.h"
#include "reducedlayers.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "testmodelcontext.h"
#include "timagecache.h"

#include <QGuiApplication>
#include <QPainter>
#include <QThread>

#include <cstdio>

namespace
{
const QSize canvas(4000, 3000);
const QSize view(920, 690);
const int runs = 15;

struct Board
{
  Board()
  {
    StoryBoardBuilder builder(storyBoard, &context);
    builder.canvas(canvas);
    context.cameraSize = canvas;
    storyBoard.setCameraSize(canvas);
    panel = builder.addScene({24})->getPanel(0);
    builder.finish();
    sketch = panel->getSketch();
    sketch->getLayer(0)->setRaster(strokedPicture(canvas, QRect(QPoint(0, 0), canvas), 1, true, 300));
    const QList<QRect> areas = {QRect(200, 200, 2300, 1700), QRect(1600, 1100, 2200, 1700)};
    for (int i = 0; i < areas.size(); ++i) {
      auto *layer = new Layer(strokedPicture(canvas, areas.at(i), 10 + i, false, 900), Placement(), false);
      layer->expandToCanvas();
      sketch->addLayer(layer);
    }
  }
  TestModelContext context;
  StoryBoard storyBoard;
  Halvern::Panel *panel;
  Sketch *sketch;
};

QImage blankView()
{
  QImage image(view, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(190, 190, 190));
  return image;
}

QTransform fitMatrix()
{
  const double scale = double(view.height()) / canvas.height();
  return QTransform::fromScale(scale, scale);
}
}

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  Board board;
  QImage output = blankView();
  const QTransform matrix = fitMatrix();
  const int level = ReducedLayers::levelFor(matrix.m11());

  const double reference = BenchTiming::medianMs(
      [&] {
        const QImage composed = board.sketch->render(false, false, Qt::white, 1.0, true);
        QPainter painter(&output);
        painter.setTransform(matrix);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QPoint(0, 0), composed);
      },
      runs);

  const double first = BenchTiming::medianMs(
      [&] {
        ReducedLayers reduced;
        QPainter painter(&output);
        painter.setTransform(matrix);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        reduced.paint(painter, *board.sketch, level, canvas);
      },
      runs);

  ReducedLayers kept;
  const auto paintKept = [&](const QRect &clip) {
    QPainter painter(&output);
    painter.setClipRect(clip);
    painter.setTransform(matrix);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    kept.paint(painter, *board.sketch, level, canvas);
  };
  const double unchanged = BenchTiming::medianMs([&] { paintKept(output.rect()); }, runs);

  Layer *layer = board.sketch->getLayer(2);
  int piece = 0;
  const double strokePiece = BenchTiming::medianMs(
      [&] {
        const QRect touched(1700 + 64 * (piece % 30), 1500 + 8 * (piece % 30), 64, 64);
        ++piece;
        qint64 before = 0, after = 0;
        TImageCache::instance()->modify(layer->cacheId, [&](QImage &image) {
          before = image.cacheKey();
          QPainter(&image).fillRect(touched, QColor(20, 20, 20, 200));
          after = image.cacheKey();
        });
        kept.strokeChanged(layer, touched, before, after);
        paintKept(matrix.mapRect(touched).adjusted(-2, -2, 2, 2));
      },
      runs);

  std::printf("Paint of a %dx%d panel (background and 2 drawn layers) shown whole at %.2f zoom in %dx%d, "
              "%d cores, median of %d runs, ms:\n",
              canvas.width(), canvas.height(), matrix.m11(), view.width(), view.height(), QThread::idealThreadCount(),
              runs);
  std::printf("  reference, composed at full size and drawn smoothly (every paint before): %8.1f\n", reference);
  std::printf("  first paint, each layer reduced with area averaging:                     %8.1f  (%.2fx)\n", first,
              first / reference);
  std::printf("  paint with nothing changed, from the kept reduced pictures:               %8.2f  (%.2fx)\n",
              unchanged, unchanged / reference);
  std::printf("  paint after one 64x64 stroke piece, its blocks reduced again:             %8.2f  (%.4fx)\n",
              strokePiece, strokePiece / reference);
  return 0;
}
