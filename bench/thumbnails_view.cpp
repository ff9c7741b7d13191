// Opens a 500-panel storyboard (1920 x 1080, a background and two drawn layers per panel) in the main window's
// thumbnails view and measures the time until every visible thumbnail shows its picture; then scrolls the grid
// down by one row of thumbnails 50 times, each step laid out and painted at once while the pictures of the new
// row are drawn by the workers, and prints the median and worst step, then the same steps back up over drawn
// rows; finally it measures how many thumbnails
// one core draws per second from pixels already in memory. As its reference it measures in the same run the
// paint of the visible thumbnails already drawn (the least a step can cost) and the drawing of the same
// thumbnails by the sketch's own render on the GUI thread.

#include "../tests/support/panelstoryboard.h"
#include "benchtiming.h"
#include "windowprogram.h"

#include "layer.h"
#include "mainwindow.h"
#include "thumbnailsnapshot.h"
#include "thumbnailsscene.h"
#include "thumbviewframe.h"
#include "tthreadpools.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
const QSize canvas(1920, 1080);
const int panelCount = 500;
const int steps = 50;

QList<PanelItem *> visibleItems(QGraphicsView *view)
{
  QList<PanelItem *> shown;
  for (QGraphicsItem *item : view->items(view->viewport()->rect()))
    if (item->type() == PanelItem::Type)
      shown << static_cast<PanelItem *>(item);
  return shown;
}

bool allVisibleShown(QGraphicsView *view, ThumbnailsScene *scene)
{
  for (PanelItem *item : visibleItems(view))
    if (item->needsRender())
      return false;
  return !scene->isPreloading();
}
} // namespace

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  setUpWindowProgram(QStringLiteral("HalvernBench"), QStringLiteral("bench_thumbnails_view"));

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("board.qsb"));
  QElapsedTimer timer;
  timer.start();
  if (!PanelStoryBoard::write(path, {100, 100, 100, 100, 100}, canvas, 2)) {
    std::printf("cannot write the storyboard\n");
    return 1;
  }
  const double writeSeconds = timer.elapsed() / 1000.0;

  MainWindow window;
  window.resize(1920, 1080);
  window.show();
  for (QAction *action : window.getViewLayoutActions())
    if (action->text() == QObject::tr("&Thumbnails"))
      action->trigger();
  QCoreApplication::processEvents();
  ThumbnailsScene *scene = TApp::instance()->getThumbnailsScene();
  QGraphicsView *view = window.findChild<ThumbViewFrame *>()->getThumbnailsView();

  timer.restart();
  if (!window.files().loadFile(path)) {
    std::printf("cannot open the storyboard\n");
    return 1;
  }
  while (!allVisibleShown(view, scene))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  window.repaint();
  const double openMs = timer.nsecsElapsed() / 1e6;
  const int visible = int(visibleItems(view).size());

  // Each step scrolls one row down; the new row's pictures are drawn by the workers meanwhile.
  const int rowHeight = int(scene->getItem(scene->getPanelsPerRow())->pos().y() - scene->getItem(0)->pos().y());
  QScrollBar *bar = view->verticalScrollBar();
  std::vector<double> stepTimes;
  for (int s = 0; s < steps; ++s) {
    QElapsedTimer step;
    step.start();
    bar->setValue(bar->value() + rowHeight);
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    stepTimes.push_back(step.nsecsElapsed() / 1e6);
  }
  timer.restart();
  while (!allVisibleShown(view, scene))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double settleMs = timer.nsecsElapsed() / 1e6;

  // The same steps back up over rows whose pictures are drawn: the GUI thread's own share of a step.
  std::vector<double> drawnStepTimes;
  for (int s = 0; s < steps; ++s) {
    QElapsedTimer step;
    step.start();
    bar->setValue(bar->value() - rowHeight);
    QCoreApplication::processEvents();
    view->viewport()->repaint();
    drawnStepTimes.push_back(step.nsecsElapsed() / 1e6);
  }

  // Reference: the visible thumbnails, all drawn, painted again without scrolling.
  std::vector<double> paintTimes;
  for (int s = 0; s < steps; ++s) {
    QElapsedTimer step;
    step.start();
    view->viewport()->repaint();
    paintTimes.push_back(step.nsecsElapsed() / 1e6);
  }

  // Drawing throughput on one core, from pixels in memory: the workers' drawing, and as its reference the
  // sketch's own render that a GUI-thread thumbnail would cost.
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  const int sample = 60;
  for (int i = 0; i < sample; ++i) {
    Sketch *sketch = storyBoard->getPanel(i)->getSketch();
    for (int l = 0; l < sketch->getLayerCount(); ++l)
      sketch->getLayer(l)->getRaster(true);
  }
  timer.restart();
  for (int i = 0; i < sample; ++i) {
    Sketch *sketch = storyBoard->getPanel(i)->getSketch();
    const QImage picture = ThumbnailSnapshot::take(sketch).renderView(
        sketch->viewMatrix, ThumbnailsScene::thumbnailScale, QColor(190, 190, 190));
    if (picture.isNull())
      return 1;
  }
  const double workerPerSecond = sample / (timer.nsecsElapsed() / 1e9);
  timer.restart();
  for (int i = 0; i < sample; ++i) {
    const QImage picture = storyBoard->getPanel(i)->getSketch()->render(true, true, QColor(190, 190, 190),
                                                                        ThumbnailsScene::thumbnailScale, false);
    if (picture.isNull())
      return 1;
  }
  const double referencePerSecond = sample / (timer.nsecsElapsed() / 1e9);

  std::printf("thumbnails view, %d panels of %dx%d with 3 layers, window %dx%d, %d per row, %d visible, %d cores, "
              "pool of %d threads\n",
              panelCount, canvas.width(), canvas.height(), window.width(), window.height(), scene->getPanelsPerRow(),
              visible, QThread::idealThreadCount(), TThreadPools::loading()->maxThreadCount());
  std::printf("  storyboard written in %.1f s\n", writeSeconds);
  std::printf("  open until every visible thumbnail shows its picture: %.1f ms\n", openMs);
  std::printf("  scroll by one row, %d steps: median %.2f ms, worst %.2f ms (goal under 16 ms); pictures of the last "
              "row in %.1f ms more\n",
              steps, BenchTiming::median(stepTimes), *std::max_element(stepTimes.begin(), stepTimes.end()), settleMs);
  std::printf("  the same steps back over drawn rows: median %.2f ms, worst %.2f ms\n",
              BenchTiming::median(drawnStepTimes), *std::max_element(drawnStepTimes.begin(), drawnStepTimes.end()));
  std::printf("  reference, the drawn thumbnails painted again: median %.2f ms\n", BenchTiming::median(paintTimes));
  std::printf("  thumbnails drawn per second on one core: %.1f (reference, the sketch's own render: %.1f)\n",
              workerPerSecond, referencePerSecond);
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  return 0;
}
