// Opens a 300-panel storyboard (1920 x 1080, a background and two drawn layers per panel) in the main window's
// columns view, measures the time until every visible panel shows its picture, then scrolls the view by one
// screen (three panels) 50 times with the pictures of the visited panels already loaded, each step laid out and
// painted at once, and prints the median and worst step. As its reference it measures in the same run the paint
// of three pictures of the canvases' size already scaled, the least a step can cost.

#include "../tests/support/panelstoryboard.h"
#include "benchtiming.h"
#include "windowprogram.h"

#include "layer.h"
#include "mainwindow.h"
#include "panelstripframe.h"
#include "panelview.h"
#include "sketcharea.h"
#include "tthreadpools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
const QSize canvas(1920, 1080);
const int panelCount = 300;
const int steps = 50;

bool allVisibleShown(PanelStripFrame *frame)
{
  for (int k = 0; k < PanelStripFrame::viewCount; ++k) {
    PanelView *view = frame->getPanelView(k);
    if (view->getPanel() && view->getCanvas()->getSketch() != view->getPanel()->getSketch())
      return false;
  }
  return true;
}
} // namespace

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  setUpWindowProgram(QStringLiteral("HalvernBench"), QStringLiteral("bench_columns_view"));

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("board.qsb"));
  QElapsedTimer timer;
  timer.start();
  if (!PanelStoryBoard::write(path, {100, 100, 100}, canvas, 2)) {
    std::printf("cannot write the storyboard\n");
    return 1;
  }
  const double writeSeconds = timer.elapsed() / 1000.0;

  // The scroll steps are measured on one core: the preload worker too.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  TThreadPools::setMaxThreadCount(1);

  MainWindow window;
  window.resize(1920, 1080);
  window.show();
  QCoreApplication::processEvents();

  timer.restart();
  if (!window.files().loadFile(path)) {
    std::printf("cannot open the storyboard\n");
    return 1;
  }
  auto *frame = qobject_cast<PanelStripFrame *>(window.getCurrentViewFrame());
  while (!allVisibleShown(frame))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  window.repaint();
  const double openMs = timer.nsecsElapsed() / 1e6;

  // The pictures of the panels the steps visit are loaded beforehand: the steps measure layout and paint.
  StoryBoard *storyBoard = TApp::instance()->getStoryBoardHandle()->getStoryBoard();
  for (int i = 0; i < PanelStripFrame::viewCount * (steps + 1) && i < panelCount; ++i) {
    Sketch *sketch = storyBoard->getPanel(i)->getSketch();
    for (int l = 0; l < sketch->getLayerCount(); ++l)
      sketch->getLayer(l)->getRaster(true);
  }

  std::vector<double> stepTimes;
  for (int s = 0; s < steps; ++s) {
    QElapsedTimer step;
    step.start();
    frame->setFirstPanelIndex(frame->getFirstPanelIndex() + PanelStripFrame::viewCount, true);
    QCoreApplication::processEvents();
    frame->repaint();
    stepTimes.push_back(step.nsecsElapsed() / 1e6);
  }

  // Reference: three pictures of the canvases' size, already scaled, painted where the canvases stand.
  std::vector<double> referenceTimes;
  QImage target(frame->size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<QImage> scaled;
  for (int k = 0; k < PanelStripFrame::viewCount; ++k) {
    SketchArea *area = frame->getPanelView(k)->getCanvas();
    scaled.push_back(QImage(area->size(), QImage::Format_ARGB32_Premultiplied));
    scaled.back().fill(PanelStoryBoard::backgroundColor(k));
  }
  for (int s = 0; s < steps; ++s) {
    QElapsedTimer step;
    step.start();
    QPainter painter(&target);
    painter.fillRect(target.rect(), QColor(90, 90, 90));
    for (int k = 0; k < PanelStripFrame::viewCount; ++k)
      painter.drawImage(frame->getPanelView(k)->getCanvas()->mapTo(frame, QPoint(0, 0)), scaled[k]);
    painter.end();
    referenceTimes.push_back(step.nsecsElapsed() / 1e6);
  }

  const QSize canvasOnScreen = frame->getPanelView(0)->getCanvas()->size();
  std::printf("columns view, %d panels of %dx%d with 3 layers, window %dx%d, canvases %dx%d, %d cores, preload on 1 "
              "thread\n",
              panelCount, canvas.width(), canvas.height(), window.width(), window.height(), canvasOnScreen.width(),
              canvasOnScreen.height(), QThread::idealThreadCount());
  std::printf("  storyboard written in %.1f s\n", writeSeconds);
  std::printf("  open until every visible panel shows its picture: %.1f ms\n", openMs);
  std::printf("  scroll by one screen, %d steps: median %.2f ms, worst %.2f ms (goal under 16 ms)\n", steps,
              BenchTiming::median(stepTimes), *std::max_element(stepTimes.begin(), stepTimes.end()));
  std::printf("  reference, three scaled pictures painted: median %.2f ms; step / reference %.1f\n",
              BenchTiming::median(referenceTimes),
              BenchTiming::median(stepTimes) / BenchTiming::median(referenceTimes));
  TApp::instance()->getStoryBoardHandle()->setModified(false);
  return 0;
}
