#include "animaticplayer.h"
#include "camera.h"
#include "layer.h"
#include "panel.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardbuilder.h"
#include "storyboardhandle.h"
#include "storyboardxmlreader.h"
#include "storyboardxmlwriter.h"
#include "tapp.h"
#include "threadgate.h"
#include "timagecache.h"
#include "transition.h"
#include "tthreadpools.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
const QSize canvas(960, 540);
const int panelCount = 6;
const int panelFrames = 8;

// Ends the program when the work it watches has not finished in time: a deadlock then fails the test instead of
// hanging it until ctest's timeout.
class Watchdog
{
public:
  Watchdog(int seconds, const char *what)
      : m_thread([this, seconds, what] {
          if (!m_done.tryAcquire(seconds * 1000)) {
            std::fprintf(stderr, "FAIL: %s did not finish in %d s: the threads wait for one another\n", what, seconds);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
          }
        })
  {
  }
  ~Watchdog()
  {
    m_done.release();
    m_thread.join();
  }

private:
  ThreadGate m_done;
  std::thread m_thread;
};

// Paper: a warm tone with grain over every pixel, so that its file is a real picture rather than the shared white.
QImage paper(quint32 seed)
{
  QImage image(canvas, QImage::Format_RGB32);
  QRandomGenerator random(seed);
  for (int y = 0; y < image.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grain = int(random.bounded(12));
      row[x] = qRgb(236 + grain, 230 + grain, 214 + grain);
    }
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Strokes over about a third of a transparent layer.
QImage strokes(quint32 seed)
{
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator random(seed);
  const QRect area(int(random.bounded(canvas.width() / 3)), 0, canvas.width() / 2, canvas.height() * 2 / 3);
  for (int i = 0; i < 120; ++i) {
    painter.setPen(QPen(QColor::fromHsv(int(random.bounded(360)), 180, 90, 220), 2 + random.bounded(5)));
    painter.drawLine(area.left() + int(random.bounded(area.width())), area.top() + int(random.bounded(area.height())),
                     area.left() + int(random.bounded(area.width())), area.top() + int(random.bounded(area.height())));
  }
  return image;
}
// The share of a picture's pixels that show the paper.
double paperShare(const QImage &picture)
{
  qint64 paper = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      paper += qRed(pixel) >= 230 && qGreen(pixel) >= 225 && qBlue(pixel) >= 210 ? 1 : 0;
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
  TApp *app = TApp::instance();
  app->getPreferences().canvasSize = canvas;
  app->getPreferences().cameraSize = canvas;
  auto *board = new StoryBoard;
  app->getStoryBoardHandle()->setStoryBoard(board);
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
      Placement end = layer->getPlacement(StartMatrix);
      end.posX += 40 * j;
      end.angle = 0.05 * j;
      end.updateMatrix();
      layer->setPlacement(end, EndMatrix);
      sketch->addLayer(layer);
    }
    if (p % 2 == 0) {
      sketch->getCamera()->setEndPos(QPointF(520, 300));
      sketch->getCamera()->setEndScale(0.7);
    }
    if (p % 3 == 1) {
      auto *dissolve = new DissolveTransition(panel, board->getPanel(p + 1));
      dissolve->setStartDuration(3);
      dissolve->setEndDuration(3);
      panel->setEndTransition(dissolve);
      board->getPanel(p + 1)->setStartTransition(dissolve);
    }
  }
  m_file = m_dir.filePath(QStringLiteral("board.qsb"));
  StoryboardXmlWriter writer(board, QFileInfo(m_file));
  QVERIFY2(writer.saveToFile(true), qPrintable(writer.errorString()));
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
}

void TestReopenedBoard::cleanup()
{
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TImageCache::instance()->setBudget(m_budget);
}

StoryBoard *TestReopenedBoard::open()
{
  auto *board = new StoryBoard;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(board);
  QFile in(m_file);
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
    return nullptr;
  StoryboardXmlReader reader(board, QFileInfo(m_file));
  if (!reader.readStoryboard(&in))
    return nullptr;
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
  QCOMPARE(board->getPanelCount(), panelCount);
  TImageCache::instance()->setBudget(1);

  const Watchdog watchdog(120, "rendering and playing the reopened board");
  // Rendered frame by frame, as an export does, at the canvas size and at a quarter of it.
  for (int p = 0; p < panelCount; ++p) {
    Sketch *sketch = board->getPanel(p)->getSketch();
    QCOMPARE(sketch->getLayerCount(), 3);
    for (const QSize &output : {canvas, canvas / 2}) {
      QImage frame(output, QImage::Format_ARGB32_Premultiplied);
      for (int f = 0; f < panelFrames; f += 3) {
        frame.fill(Qt::black);
        sketch->renderFrameInto(frame, sketch->getCameraMatrixAt(f, output), f, false, nullptr);
        // The paper shows around the strokes.
        QVERIFY2(paperShare(frame) > 0.5, qPrintable(QString::number(paperShare(frame))));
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
  });
  player.setPlaying(true);
  for (int frame = 1; frame <= panelCount * panelFrames && player.isPlaying(); ++frame) {
    ms = frame * 1000 / 24 + 1;
    player.onTimeOut();
  }
  QCOMPARE(shown, panelCount * panelFrames);
  QVERIFY2(paperShare(view) > 0.5, qPrintable(QString::number(paperShare(view))));
}

QTEST_MAIN(TestReopenedBoard)
#include "tst_reopenedboard.moc"
