// Plays and steps through a reopened board like an artist's (tests/support/realboard.h): 100 panels (or the count
// given as the first argument) on a 1920x1080 canvas, each with a paper background and two transparent drawn
// layers, in scenes of 10 with a dissolve from every fifth panel, written to a file and opened again, in a
// 960 x 540 player on the offscreen platform.
//
// Playing starts from a cold image cache (the board just opened, no picture read) with the real player, its 5 ms
// timer and its wall clock, and counts the frames the clock reached that were never shown. Stepping goes through
// every frame of another fresh opening of the board, one step a frame's time with the event loop running between
// steps as it does while a key is held, and times each step's paint. The reference, measured in the same run, is
// the same play with every picture already read.

#include "animaticplayer.h"
#include "reopenedboard.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "timagecache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
int panelCount = 100;

struct Played
{
  int reached = 0;
  int skipped = 0;
  double seconds = 0;
  double share() const { return reached ? 100.0 * skipped / reached : 0.0; }
};

Played play(QApplication &app)
{
  Previewer previewer;
  previewer.resize(960, 540);
  previewer.show();
  previewer.init();
  Played played;
  int lastFrame = 0;
  QObject::connect(&previewer, &Previewer::currentFrameChanged, [&](int frame) {
    if (frame > lastFrame) {
      played.skipped += frame - lastFrame - 1;
      played.reached += frame - lastFrame;
    }
    lastFrame = frame;
  });
  QObject::connect(&previewer, &Previewer::playFinished, &app, &QApplication::quit);
  QElapsedTimer wall;
  wall.start();
  previewer.setPlaying(true);
  app.exec();
  played.seconds = wall.elapsed() / 1000.0;
  return played;
}

// Every frame stepped through in turn; the paint time of each step in milliseconds.
std::vector<double> step(int fps)
{
  Previewer previewer;
  previewer.resize(960, 540);
  previewer.show();
  previewer.init();
  std::vector<double> times;
  QElapsedTimer clock;
  clock.start();
  const int frames = previewer.getRangeLength();
  for (int f = 1; f < frames; ++f) {
    // The event loop runs until the next step is due, as between the key repeats of a held key.
    const qint64 due = qint64(f) * 1000 / fps;
    while (clock.elapsed() < due)
      QCoreApplication::processEvents(QEventLoop::AllEvents, int(due - clock.elapsed()));
    QElapsedTimer paint;
    paint.start();
    previewer.goToNextFrame();
    times.push_back(paint.nsecsElapsed() / 1e6);
  }
  return times;
}

double loadAverage()
{
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1.0;
}
} // namespace

int main(int argc, char **argv)
{
  if (argc > 1)
    panelCount = std::max(10, std::atoi(argv[1]));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TApp *application = TApp::instance();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("board.qsb"));
  RealBoard::Shape shape;
  shape.panels = panelCount;
  shape.panelsPerScene = 10;
  shape.dissolveEvery = 5;
  if (!RealBoard::writeAndReopenAsCurrent(file, shape))
    return 1;
  const int fps = application->getStoryBoardHandle()->getStoryBoard()->getFps();
  const int frames = application->getStoryBoardHandle()->getStoryBoard()->getFrameCount();
  std::printf("player_reopened: %d panels, %d frames at %d fps, 1920x1080, 3 layers a panel, 960x540 player, "
              "offscreen, %d cores, load %.2f at the start\n",
              panelCount, frames, fps, QThread::idealThreadCount(), loadAverage());

  const Played cold = play(app);
  // The reference: the same play again with every picture read (the default budget holds them).
  const Played warm = play(app);
  std::printf("  play from a cold cache: %d frames reached in %.1f s, %d skipped: %.3f %% (goal <= 0.5 %%)\n",
              cold.reached, cold.seconds, cold.skipped, cold.share());
  std::printf("  reference, the same play warm: %d frames reached, %d skipped: %.3f %%\n", warm.reached, warm.skipped,
              warm.share());

  if (!RealBoard::reopenAsCurrent(file))
    return 1;
  std::vector<double> times = step(fps);
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const auto over = std::count_if(times.begin(), times.end(), [](double ms) { return ms > 41.7; });
  std::printf("  stepping from a cold cache: %zu steps, median %.1f ms, 99th percentile %.1f ms, slowest %.1f ms, "
              "%lld over 41.7 ms (goal 0)\n",
              times.size(), sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], sorted.back(),
              static_cast<long long>(over));
  std::printf("  load %.2f at the end\n", loadAverage());
  application->getStoryBoardHandle()->setStoryBoard(nullptr);
  return 0;
}
