// Loops a reopened board like an artist's (tests/support/realboard.h): 12 panels (or the count given as the first
// argument) on a 1920x1080 canvas, each with a paper background and two transparent drawn layers, in scenes of 6
// with a dissolve from every fifth panel, written to a file and opened again, in a 960 x 540 player on the
// offscreen platform, with the real player, its 5 ms timer and its wall clock.
//
// Playing starts on the board's last two panels with Loop on, their frame already painted, as after the user put
// the cursor there; the first panels are not read yet. The figure is how long the last frame stays on screen when
// playback starts again at the first frame: the time from the last frame shown before the restart to the first
// frame shown after the first frame of the new round. The reference, measured in the same run, is the median
// time between two frames shown in the middle of the board; a restart that holds nothing costs about two of them.

#include "animaticplayer.h"
#include "benchtiming.h"
#include "reopenedboard.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct Shown
{
  qint64 ms = 0;
  int frame = 0;
};
} // namespace

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RealBoard::Shape shape;
  shape.panels = argc > 1 ? std::max(4, std::atoi(argv[1])) : 12;
  shape.panelsPerScene = 6;
  shape.dissolveEvery = 5;
  QTemporaryDir dir;
  StoryBoard *board = RealBoard::writeAndReopenAsCurrent(dir.filePath(QStringLiteral("board.qsb")), shape);
  if (!board)
    return 1;
  std::printf("player_loop: %d panels, %d frames at %d fps, 1920x1080, 3 layers a panel, 960x540 player, offscreen, "
              "%d cores, load %s at the start\n",
              shape.panels, board->getFrameCount(), board->getFps(), QThread::idealThreadCount(),
              qPrintable(BenchTiming::loadAverage()));

  Previewer previewer;
  previewer.resize(960, 540);
  previewer.show();
  previewer.init();
  const int lastPanel = board->getPanelCount() - 2;
  previewer.setCurrentFrame(board->getPanelEndFrame(lastPanel - 1));
  // The frame playback starts from is painted first, its pictures read.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  QElapsedTimer wall;
  std::vector<Shown> shown;
  QObject::connect(&previewer, &Previewer::currentFrameChanged,
                   [&](int frame) { shown.push_back({wall.elapsed(), frame}); });
  const int rounds = 2;
  int restarts = 0;
  QObject::connect(&previewer, &Previewer::currentFrameChanged, [&](int frame) {
    if (frame == previewer.getStartFrame() && ++restarts > rounds)
      QTimer::singleShot(500, &app, &QApplication::quit);
  });
  previewer.loop = true;
  wall.start();
  shown.push_back({0, previewer.getCurrentFrame()});
  previewer.setPlaying(true);
  app.exec();
  previewer.setPlaying(false);

  // Each restart: from the last frame before it to the frame after the new round's first.
  std::vector<double> holds;
  for (size_t i = 1; i + 1 < shown.size(); ++i)
    if (shown[i].frame < shown[i - 1].frame)
      holds.push_back(double(shown[i + 1].ms - shown[i - 1].ms));
  // The reference: the frames of the middle third of the board.
  const int frames = board->getFrameCount();
  std::vector<double> between;
  for (size_t i = 1; i < shown.size(); ++i)
    if (shown[i].frame > shown[i - 1].frame && shown[i].frame > frames / 3 && shown[i].frame < 2 * frames / 3)
      between.push_back(double(shown[i].ms - shown[i - 1].ms));
  std::sort(between.begin(), between.end());
  for (size_t round = 0; round < holds.size(); ++round)
    std::printf("  restart %zu (%s): the last frame held %.0f ms until the frame after the first was shown\n",
                round + 1, round == 0 ? "first panels not read before" : "after a whole round", holds[round]);
  if (!between.empty())
    std::printf("  reference: median %.1f ms between two frames shown in the middle of the board (%zu frames)\n",
                between[between.size() / 2], between.size());
  std::printf("  load %s at the end\n", qPrintable(BenchTiming::loadAverage()));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  return holds.size() >= 2 ? 0 : 1;
}
