// Paints the timeline of a 1000-panel storyboard with every thumbnail ready, at three zoom levels and at
// scroll positions across the whole film, and makes one thumbnail of a 1920 x 1080 panel of five layers on the
// thread pool the way the timeline does. References in the same run: filling the timeline's area and drawing
// as many thumbnails as are seen (the least a paint does), and the thumbnail made by flattening the whole panel
// and scaling it down in two steps. Prints the medians. Run it pinned to one core: taskset -c 0.

#include "layer.h"
#include "benchpictures.h"
#include "panel.h"
#include "placement.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "thumbnailsnapshot.h"
#include "timeline.h"
#include "tthreadpools.h"
#include "benchapplication.h"
#include "benchtiming.h"

#include <QPainter>
#include <QScrollBar>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
const int panelCount = 1000;
const QSize timelineSize(1280, 102);
const QSize canvas(1920, 1080);

QImage thumbnailPicture(int i)
{
  QImage picture(70, 48, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor::fromHsv((i * 37) % 360, 120, 220));
  return picture;
}

void benchPainting()
{
  TApp *app = TApp::instance();
  auto *storyBoard = new StoryBoard;
  storyBoard->setFps(24);
  app->getStoryBoardHandle()->setStoryBoard(storyBoard);
  StoryBoardBuilder builder(*storyBoard);
  builder.addVariedPanels(panelCount, 4, 7);
  builder.finish();

  TimeLine timeLine;
  timeLine.resize(timelineSize);
  timeLine.refresh(false);
  for (int i = 0; i < panelCount; ++i)
    timeLine.setThumbnail(i, thumbnailPicture(i));
  timeLine.show();

  QImage target(timeLine.size(), QImage::Format_ARGB32_Premultiplied);
  const auto paintAt = [&](int scroll) {
    timeLine.horizontalScrollBar()->setValue(scroll);
    QPainter painter(&target);
    timeLine.render(&painter);
  };

  std::printf("timeline of %d panels (%d frames), %d x %d, every thumbnail ready\n", panelCount,
              storyBoard->getFrameCount(), timelineSize.width(), timelineSize.height());
  for (int zoom : {-10, 0, 10}) {
    timeLine.setZoomFactor(zoom, 0);
    const int maximum = timeLine.horizontalScrollBar()->maximum();
    int step = 0;
    const double scrolled = BenchTiming::medianMs(
        [&] {
          paintAt(int(qint64(maximum) * (step * 7919 % 101) / 100));
          ++step;
        },
        101);
    std::printf("  zoom %3d (scale %.2f): median paint while scrolling %.4f ms\n", zoom, timeLine.getScale(), scrolled);
  }

  // The reference: the same area filled and 13 thumbnails drawn, about what one view at scale 1 shows.
  const double reference = BenchTiming::medianMs(
      [&] {
        QPainter painter(&target);
        painter.fillRect(target.rect(), QColor(222, 226, 174));
        for (int i = 0; i < 13; ++i)
          painter.drawImage(15 + i * 100, 36, timeLine.panelThumbnail(i));
      },
      101);
  std::printf("  reference (fill and 13 thumbnails): %.4f ms\n", reference);
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
}

void benchThumbnail()
{
  TApp *app = TApp::instance();
  app->getPreferences().canvasSize = canvas;
  app->getPreferences().cameraSize = canvas;
  auto *storyBoard = new StoryBoard;
  StoryBoardBuilder builder(*storyBoard);
  builder.canvas(canvas);
  storyBoard->setCameraSize(canvas);
  app->getStoryBoardHandle()->setStoryBoard(storyBoard);
  Sketch *sketch = builder.addSceneOfPanels(1)->getPanel(0)->getSketch();
  builder.finish();
  sketch->getLayer(0)->setRaster(strokedPicture(canvas, QRect(QPoint(0, 0), canvas), 1, true, 300));
  const QList<QRect> areas = {QRect(100, 80, 1200, 700), QRect(900, 150, 900, 900), QRect(400, 600, 600, 400),
                              QRect(1300, 50, 500, 600)};
  for (int i = 0; i < areas.size(); ++i) {
    auto *layer = new Layer(strokedPicture(canvas, areas.at(i), 10 + i, false, 300), Placement(), false);
    layer->cropToBBox();
    Placement start = layer->getPlacement(StartMatrix);
    start.angle = 0.1 * i;
    start.updateMatrix();
    layer->setPlacement(start, StartMatrix);
    sketch->addLayer(layer);
  }

  const double snapshotMs = BenchTiming::medianMs([&] { ThumbnailSnapshot::take(sketch); }, 41);
  const double pooled = BenchTiming::medianMs(
      [&] {
        const ThumbnailSnapshot snapshot = ThumbnailSnapshot::take(sketch);
        QtConcurrent::run(TThreadPools::loading(), [snapshot] { return makeTimeLineThumbnail(snapshot); }).result();
      },
      41);
  QImage made;
  const double flattened = BenchTiming::medianMs(
      [&] {
        made = sketch->flatten()
                   .scaled(140, 96, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                   .scaled(70, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      },
      41);
  std::printf("thumbnail of a %d x %d panel of 5 layers\n", canvas.width(), canvas.height());
  std::printf("  snapshot on the GUI thread: %.4f ms\n", snapshotMs);
  std::printf("  made on the thread pool (snapshot, task, result): %.4f ms\n", pooled);
  std::printf("  reference (flatten, then scale fast and smooth): %.4f ms\n", flattened);
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
}
}

int main(int argc, char **argv)
{
  BenchApplication application(argc, argv);
  benchPainting();
  benchThumbnail();
  return 0;
}
