// Plays and steps through a reopened board as an artist's: 100 panels (or the count given as the first argument)
// of 12 frames on a 1920x1080 canvas, each with a paper background and two transparent layers of strokes over about
// a third of the canvas, a camera move on every third panel, a moving layer on every fourth and a dissolve every
// tenth, saved and opened again, in a 960 x 540 player on the offscreen platform at 24 fps.
//
// Playing starts from a cold image cache (the board just opened, no picture read) with the real player, its 5 ms
// timer and its wall clock, and counts the frames the clock reached that were never shown. Stepping goes through
// every frame of another fresh opening of the board, one step every 1/24 s with the event loop running between
// steps as it does while a key is held, and times each step's paint. The reference, measured in the same run, is
// the same play with every picture already in memory.

#include "animaticplayer.h"
#include "camera.h"
#include "layer.h"
#include "panel.h"
#include "placement.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "timagecache.h"
#include "transition.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
const QSize canvas(1920, 1080);
int panelCount = 100;
const int panelFrames = 12;

QImage paper(quint32 seed)
{
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator random(seed);
  for (int y = 0; y < image.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grain = int(random.bounded(10));
      row[x] = qRgb(238 + grain / 2, 232 + grain / 2, 216 + grain);
    }
  }
  return image;
}

// Pencil strokes over about a third of the canvas.
QImage strokes(quint32 seed)
{
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator random(seed);
  const QRect area(int(random.bounded(canvas.width() / 2)), int(random.bounded(canvas.height() / 3)),
                   canvas.width() / 2, canvas.height() * 2 / 3);
  for (int i = 0; i < 400; ++i) {
    painter.setPen(QPen(QColor::fromHsv(int(random.bounded(360)), 120, 60, 230), 1.5 + random.bounded(4.0)));
    QPainterPath path(QPointF(area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height())));
    for (int k = 0; k < 3; ++k)
      path.quadTo(QPointF(area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height())),
                  QPointF(area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height())));
    painter.drawPath(path);
  }
  return image;
}

void build(StoryBoard *board)
{
  StoryBoardBuilder builder(*board);
  builder.canvas(canvas);
  board->setCameraSize(canvas);
  board->setFps(24);
  builder.addScene(QList<int>(panelCount, panelFrames));
  builder.finish();
  for (int p = 0; p < panelCount; ++p) {
    Halvern::Panel *panel = board->getPanel(p);
    Sketch *sketch = panel->getSketch();
    sketch->getLayer(0)->setRaster(paper(quint32(p)));
    sketch->getLayer(0)->imageState = ImageModified;
    for (int j = 1; j <= 2; ++j) {
      auto *layer = new Layer(strokes(quint32(p * 3 + j)), Placement(), false);
      layer->imageState = ImageModified;
      layer->cropToBBox();
      if (p % 4 == 0 && j == 2) {
        Placement end = layer->getPlacement(StartMatrix);
        end.posX += 120;
        end.angle = 4;
        end.updateMatrix();
        layer->setPlacement(end, EndMatrix);
      }
      sketch->addLayer(layer);
    }
    if (p % 3 == 0) {
      sketch->getCamera()->setEndPos(QPointF(1100, 600));
      sketch->getCamera()->setEndScale(0.8);
    }
    if (p % 10 == 9 && p + 1 < panelCount) {
      auto *dissolve = new DissolveTransition(panel, board->getPanel(p + 1));
      dissolve->setStartDuration(4);
      dissolve->setEndDuration(4);
      panel->setEndTransition(dissolve);
      board->getPanel(p + 1)->setStartTransition(dissolve);
    }
  }
}

// The board read again from its file as the application's (its storyboard handle owns it): nothing of its pictures
// is read yet.
void reopen(const QString &file)
{
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TImageCache::instance()->clear();
  auto *board = new StoryBoard;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  QFile in(file);
  StoryboardXmlReader reader(board, QFileInfo(file));
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text) || !reader.readStoryboard(&in)) {
    std::fprintf(stderr, "open failed: %s\n", qPrintable(reader.errorString()));
    std::exit(1);
  }
}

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
std::vector<double> step()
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
    const qint64 due = qint64(f) * 1000 / 24;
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
  application->getPreferences().canvasSize = canvas;
  application->getPreferences().cameraSize = canvas;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("board.qsb"));
  {
    auto *board = new StoryBoard;
    application->getStoryBoardHandle()->setStoryBoard(board);
    build(board);
    StoryboardXmlWriter writer(board, QFileInfo(file));
    if (!writer.saveToFile(true)) {
      std::fprintf(stderr, "save failed: %s\n", qPrintable(writer.errorString()));
      return 1;
    }
    application->getStoryBoardHandle()->setStoryBoard(nullptr);
  }
  std::printf("player_reopened: %d panels of %d frames, 1920x1080, 3 layers a panel, 960x540 player, offscreen, "
              "%d cores, load %.2f at the start\n",
              panelCount, panelFrames, QThread::idealThreadCount(), loadAverage());

  reopen(file);
  const Played cold = play(app);
  // The reference: the same play again with every picture read (the default budget holds them).
  const Played warm = play(app);
  std::printf("  play from a cold cache: %d frames reached in %.1f s, %d skipped: %.3f %% (goal <= 0.5 %%)\n",
              cold.reached, cold.seconds, cold.skipped, cold.share());
  std::printf("  reference, the same play warm: %d frames reached, %d skipped: %.3f %%\n", warm.reached, warm.skipped,
              warm.share());

  reopen(file);
  std::vector<double> times = step();
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const auto over = std::count_if(times.begin(), times.end(), [](double ms) { return ms > 1000.0 / 24; });
  std::printf("  stepping from a cold cache: %zu steps, median %.1f ms, 99th percentile %.1f ms, slowest %.1f ms, "
              "%lld over 41.7 ms (goal 0)\n",
              times.size(), sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], sorted.back(),
              static_cast<long long>(over));
  std::printf("  load %.2f at the end\n", loadAverage());
  application->getStoryBoardHandle()->setStoryBoard(nullptr);
  return 0;
}
