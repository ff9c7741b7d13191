// Moves the pointer over the camera row of storyboards of 10, 100 and 1000 panels, every panel with a placed
// camera, at the start, the middle and the end of the film, and prints the median time of one hover. The
// reference in the same run is the least a hover does whatever the panel count: setting the row's tooltip and
// cursor. Run it pinned to one core: taskset -c 0.

#include "benchapplication.h"
#include "benchtiming.h"
#include "camera.h"
#include "camerastrip.h"
#include "panel.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timeline.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <cstdio>

namespace
{
const int movesPerRun = 64;
const int timelineWidth = 1280;

void hoverAcross(TimingStrip *strip, int y)
{
  for (int i = 0; i < movesPerRun; ++i) {
    const QPointF pos((i * 61) % timelineWidth, y);
    QMouseEvent event(QEvent::MouseMove, pos, strip->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &event);
  }
}

void benchHover(int panelCount)
{
  TApp *app = TApp::instance();
  auto *storyBoard = new StoryBoard;
  storyBoard->setFps(24);
  app->getStoryBoardHandle()->setStoryBoard(storyBoard);
  StoryBoardBuilder builder(*storyBoard);
  for (Halvern::Panel *panel : builder.addVariedPanels(panelCount, 5, 11)) {
    Camera *camera = panel->getSketch()->getCamera();
    camera->startPlaced = camera->endPlaced = true;
    camera->setFrames(1, 1, 2, 2);
  }
  builder.finish();

  TimeLine timeLine;
  timeLine.resize(timelineWidth, 102);
  timeLine.refresh(false);
  timeLine.show();
  TimingStrip *strip = timeLine.getCameraStrip();
  const int maximum = timeLine.horizontalScrollBar()->maximum();
  std::printf("%5d panels (%6d frames):", panelCount, storyBoard->getFrameCount());
  for (int part : {0, 1, 2}) {
    timeLine.horizontalScrollBar()->setValue(maximum * part / 2);
    const double ms = BenchTiming::medianMs([&] { hoverAcross(strip, 3); }, 101);
    std::printf("  %s %7.3f us", part == 0 ? "start" : part == 1 ? "middle" : "end", ms * 1000.0 / movesPerRun);
  }
  const double reference = BenchTiming::medianMs(
      [&] {
        for (int i = 0; i < movesPerRun; ++i) {
          strip->setToolTip(QStringLiteral("00:%1").arg(i % 24, 2, 10, QLatin1Char('0')));
          strip->setCursor(i % 2 ? Qt::SizeHorCursor : Qt::ArrowCursor);
        }
      },
      101);
  std::printf("  | reference %7.3f us\n", reference * 1000.0 / movesPerRun);
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
}
}

int main(int argc, char **argv)
{
  BenchApplication application(argc, argv);
  std::printf("median time of one hover on the camera row, %d moves a run\n", movesPerRun);
  for (int panels : {10, 100, 1000})
    benchHover(panels);
  return 0;
}
