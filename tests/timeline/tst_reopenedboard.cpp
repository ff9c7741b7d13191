#include "animaticplayer.h"
#include "panel.h"
#include "realboard.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "testmodelcontext.h"
#include "threadgate.h"
#include "timagecache.h"
#include "tthreadpools.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
const QSize canvas(960, 540);

// Ends the program when the work it watches makes no progress for a while: a deadlock then fails the test instead
// of hanging it until ctest's timeout, while a slow machine still finishes.
class Watchdog
{
public:
  Watchdog(int seconds, const char *what)
      : m_thread([this, seconds, what] {
          int seen = -1;
          while (!m_done.tryAcquire(seconds * 1000)) {
            if (m_progress.load() == seen) {
              std::fprintf(stderr, "FAIL: %s made no progress in %d s: the threads wait for one another\n", what,
                           seconds);
              std::fflush(stderr);
              std::_Exit(EXIT_FAILURE);
            }
            seen = m_progress.load();
          }
        })
  {
  }
  ~Watchdog()
  {
    m_done.release();
    m_thread.join();
  }
  void progress() { ++m_progress; }

private:
  std::atomic<int> m_progress{0};
  ThreadGate m_done;
  std::thread m_thread;
};

// The share of a picture's pixels that show the paper.
double paperShare(const QImage &picture)
{
  qint64 paper = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      paper += qRed(pixel) >= 215 && qGreen(pixel) >= 205 && qBlue(pixel) >= 185 ? 1 : 0;
    }
  return double(paper) / (qint64(picture.width()) * picture.height());
}
} // namespace

// A board drawn as artists draw, saved and opened again, then rendered and played with an image cache too small
// to keep any picture: every frame reads its layers again from their files while the frame's bands paint, on
// pools of one, two and eight threads.
class TestReopenedBoard : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void rendersAndPlaysWithATinyCache_data();
  void rendersAndPlaysWithATinyCache();

private:
  // The board read again from its file as the application's; the storyboard handle owns it.
  StoryBoard *open();

  QTemporaryDir m_dir;
  QString m_file;
  qint64 m_budget = 0;
};

void TestReopenedBoard::initTestCase()
{
  QVERIFY(m_dir.isValid());
  m_budget = TImageCache::instance()->getBudget();
  m_file = m_dir.filePath(QStringLiteral("board.qsb"));
  TestModelContext context;
  RealBoard::Shape shape;
  shape.panels = 4;
  shape.panelsPerScene = 4;
  shape.canvas = canvas;
  shape.dissolveEvery = 2;
  QString error;
  QVERIFY2(RealBoard::write(m_file, shape, context, &error), qPrintable(error));
}

void TestReopenedBoard::cleanup()
{
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TImageCache::instance()->setBudget(m_budget);
}

StoryBoard *TestReopenedBoard::open()
{
  TestModelContext context;
  StoryBoard *board = RealBoard::open(m_file, context).release();
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  return board;
}

void TestReopenedBoard::rendersAndPlaysWithATinyCache_data()
{
  QTest::addColumn<int>("threads");
  QTest::newRow("1 thread") << 1;
  QTest::newRow("2 threads") << 2;
  QTest::newRow("8 threads") << 8;
}

void TestReopenedBoard::rendersAndPlaysWithATinyCache()
{
  QFETCH(int, threads);
  QThreadPool::globalInstance()->setMaxThreadCount(threads);
  TThreadPools::setMaxThreadCount(threads);
  StoryBoard *board = open();
  QVERIFY(board);
  QCOMPARE(board->getPanelCount(), 4);
  TImageCache::instance()->setBudget(1);

  Watchdog watchdog(60, "rendering and playing the reopened board");
  // Rendered frame by frame, as an export does, at the canvas size and at a quarter of it.
  for (Halvern::Panel *panel : RealBoard::panels(board)) {
    Sketch *sketch = panel->getSketch();
    QCOMPARE(sketch->getLayerCount(), 3);
    for (const QSize &output : {canvas, canvas / 2}) {
      QImage frame(output, QImage::Format_ARGB32_Premultiplied);
      for (int f = 0; f < panel->getDuration(); f += 6) {
        frame.fill(Qt::black);
        sketch->renderFrameInto(frame, sketch->getCameraMatrixAt(f, output), f, false, nullptr);
        watchdog.progress();
        // The paper shows around the strokes.
        QVERIFY2(paperShare(frame) > 0.4, qPrintable(QString::number(paperShare(frame))));
      }
    }
  }

  // Played through with the player's clock, every frame painted, the next panels read ahead by its thread.
  Previewer player;
  qint64 ms = 0;
  player.setClock([&ms] { return ms; });
  player.resize(480, 270);
  player.init();
  QImage view(player.size(), QImage::Format_ARGB32_Premultiplied);
  int shown = 0;
  connect(&player, &Previewer::currentFrameChanged, [&] {
    ++shown;
    player.render(&view);
    watchdog.progress();
  });
  player.setPlaying(true);
  const int frames = board->getFrameCount();
  for (int frame = 1; frame <= frames && player.isPlaying(); ++frame) {
    ms = qint64(frame) * 1000 / board->getFps() + 1;
    player.onTimeOut();
  }
  QCOMPARE(shown, frames);
  QVERIFY2(paperShare(view) > 0.4, qPrintable(QString::number(paperShare(view))));
}

QTEST_MAIN(TestReopenedBoard)
#include "tst_reopenedboard.moc"
