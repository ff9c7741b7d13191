#include "sketchareafixture.h"

#include "layercommands.h"
#include "pictureloads.h"
#include "reopenedboard.h"
#include "threadgate.h"
#include "timagecache.h"
#include "timagereader.h"
#include "tmappedtasks.h"
#include "tthreadpools.h"

#include <QMutex>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>

namespace
{
// Counts the pictures decoded on the GUI thread (with their files) and on other threads, holding the others at a
// gate until the test lets them go.
class DecodeWatch
{
public:
  DecodeWatch()
  {
    TImageReader::setDecodeHook([this](const QString &path) {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QMutexLocker locker(&m_mutex);
        m_onGui << path;
        return;
      }
      ++m_elsewhere;
      if (m_held)
        m_gate.tryAcquire(20000);
    });
  }
  ~DecodeWatch()
  {
    TImageReader::setDecodeHook(nullptr);
    open();
  }

  void open()
  {
    m_held = false;
    for (int i = 0; i < 64; ++i)
      m_gate.release();
  }
  QStringList onGui()
  {
    QMutexLocker locker(&m_mutex);
    return m_onGui;
  }
  int elsewhere() const { return m_elsewhere; }

private:
  ThreadGate m_gate;
  std::atomic<bool> m_held{true};
  std::atomic<int> m_elsewhere{0};
  QMutex m_mutex;
  QStringList m_onGui;
};

// A canvas that knows when it is inside its paint.
class PaintDepthArea : public SketchArea
{
public:
  using SketchArea::SketchArea;
  int depth = 0;

protected:
  void paintEvent(QPaintEvent *event) override
  {
    ++depth;
    SketchArea::paintEvent(event);
    --depth;
  }
};

// Nothing but the canvas's own background colour is shown.
bool showsNothing(const QImage &image)
{
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixelColor(x, y) != QColor(190, 190, 190))
        return false;
  return true;
}

// Lets the image cache keep only what it must, and no compressed copy.
void starveCache()
{
  TImageCache::instance()->setCompressedBudget(0);
  TImageCache::instance()->setBudget(1);
}

void restoreCache()
{
  TImageCache::instance()->setBudget(TImageCache::defaultBudget());
  TImageCache::instance()->setCompressedBudget(TImageCache::defaultCompressedBudget());
}
} // namespace

class TestLoadingPictures : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void firstViewReadsNoPictureOnGuiThread_data();
  void firstViewReadsNoPictureOnGuiThread();
  void strokeWhileLayersLoadLandsAndUndoes();
  void firstMoveAfterNewLayerCompressesNothing();
  void levelChangeReducesNothingOnGuiThread_data();
  void levelChangeReducesNothingOnGuiThread();
  void readAfterPanelSwitchStoresNothing();
  void noProgressIsShownInsideAPaint();
  void pixelsTheCanvasKeepsAreNotCompressed();

private:
  // The reopened board's one panel, three layers drawn over a 2560 x 1920 canvas, none of its pictures read.
  Halvern::Panel *reopenPanel();
  // A shown 640 x 480 canvas that shows no sketch yet; the sketch it is given next is seen fitted or at 1:1 about its
  // centre.
  std::unique_ptr<SketchArea> canvasFor(Sketch *sketch, bool oneToOne);
  // The reopened panel (put in panel) shown fitted on a canvas once its pictures have been read; null when it could
  // not be.
  std::unique_ptr<SketchArea> showReopenedPanel(Halvern::Panel *&panel);
  // What a canvas like area shows once every picture is in memory.
  QImage shownWithEveryPicture(SketchArea &area);

  SketchAreaFixture f;
  std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLoadingPictures::initTestCase()
{
  f.setUpApp();
  TApp::instance()->getPreferences().tabletPressure = false;
  TApp::instance()->storeCurrentColor(0, Qt::black);
  SketchAreaFixture::resetBrushes();
}

void TestLoadingPictures::cleanup()
{
  restoreCache();
  f.undoStack.clear();
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TThreadPools::waitForDone();
  m_dir.reset();
}

Halvern::Panel *TestLoadingPictures::reopenPanel()
{
  m_dir = std::make_unique<QTemporaryDir>();
  RealBoard::Shape shape;
  shape.panels = 1;
  shape.canvas = QSize(2560, 1920);
  StoryBoard *board = RealBoard::writeAndReopenAsCurrent(m_dir->path() + QStringLiteral("/board.qsb"), shape);
  if (!board)
    return nullptr;
  Halvern::Panel *panel = RealBoard::panels(board).first();
  TApp::instance()->getPanelHandle()->setPanel(panel);
  return panel;
}

std::unique_ptr<SketchArea> TestLoadingPictures::canvasFor(Sketch *sketch, bool oneToOne)
{
  // A tool that draws no layer frames, and no camera: the pictures alone are compared.
  f.setTool("Pan");
  auto area = std::make_unique<SketchArea>();
  area->vectorObjectsVisible = false;
  area->resize(640, 480);
  area->show();
  if (!QTest::qWaitForWindowExposed(area.get(), 30000))
    return nullptr;
  sketch->viewMatrix = QTransform();
  if (oneToOne)
    sketch->viewMatrix = SketchAreaFixture::oneToOneView(*area);
  return area;
}

std::unique_ptr<SketchArea> TestLoadingPictures::showReopenedPanel(Halvern::Panel *&panel)
{
  panel = reopenPanel();
  if (!panel)
    return nullptr;
  std::unique_ptr<SketchArea> area = canvasFor(panel->getSketch(), false);
  if (!area)
    return nullptr;
  area->setSketch(panel->getSketch());
  area->grab();
  if (!QTest::qWaitFor([&] { return !area->isLoadingPictures(); }, 30000))
    return nullptr;
  return area;
}

QImage TestLoadingPictures::shownWithEveryPicture(SketchArea &area)
{
  Sketch *sketch = area.getSketch();
  TImageCache::instance()->setBudget(0);
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    sketch->getLayer(i)->getImage();
  SketchArea reference;
  reference.vectorObjectsVisible = false;
  reference.resize(area.size());
  reference.setSketch(sketch);
  reference.show();
  if (!QTest::qWaitForWindowExposed(&reference, 30000))
    return QImage();
  return SettledCanvas::grab(reference);
}

void TestLoadingPictures::firstViewReadsNoPictureOnGuiThread_data()
{
  QTest::addColumn<bool>("oneToOne");
  QTest::newRow("fitted") << false;
  QTest::newRow("1:1") << true;
}

// The first view of a panel whose pictures are only in their files returns at once, reading them on other threads,
// and shows them in full once they are read.
void TestLoadingPictures::firstViewReadsNoPictureOnGuiThread()
{
  QFETCH(bool, oneToOne);
  Halvern::Panel *panel = reopenPanel();
  QVERIFY(panel);
  const std::unique_ptr<SketchArea> area = canvasFor(panel->getSketch(), oneToOne);
  QVERIFY(area);
  DecodeWatch decodes;
  area->setSketch(panel->getSketch());
  QCOMPARE(ReducedLayers::levelFor(area->getViewMatrix().m11()) == 0, oneToOne);
  area->grab();
  QVERIFY2(decodes.onGui().isEmpty(), qPrintable(decodes.onGui().join(QStringLiteral(", "))));
  QVERIFY(area->isLoadingPictures());

  decodes.open();
  QTRY_VERIFY_WITH_TIMEOUT(!area->isLoadingPictures(), 30000);
  const QImage shown = area->grab().toImage();
  QVERIFY(decodes.onGui().isEmpty());
  QVERIFY(decodes.elsewhere() >= 2);
  QCOMPARE(shown, shownWithEveryPicture(*area));
}

// At 1:1 after the pictures the cache let go were shown fitted, the canvas shows their reduced pictures until they
// are read again; a stroke made meanwhile reads only its own layer, lands on it and undoes.
void TestLoadingPictures::strokeWhileLayersLoadLandsAndUndoes()
{
  Halvern::Panel *panel = nullptr;
  const std::unique_ptr<SketchArea> area = showReopenedPanel(panel);
  QVERIFY(area);
  Sketch *sketch = panel->getSketch();
  starveCache();
  Layer *upper = sketch->getLayer(2);
  Layer *middle = sketch->getLayer(1);
  QVERIFY(!TImageCache::instance()->isCached(upper->cacheId));
  const QImage upperBefore = Layer::readPicture(upper->imageFile, false, upper->canvasSize);

  DecodeWatch decodes;
  sketch->setCurrentLayerIndex(2);
  area->zoom(QPointF(320, 240), 1.0 / area->getViewMatrix().m11());
  // The zoom asks for a paint, which asks for the pictures.
  QVERIFY(!showsNothing(area->grab().toImage()));
  QVERIFY(area->isLoadingPictures());

  f.setTool("PaintBrush");
  const int steps = f.undoStack.count();
  const QPointF from(200, 200), to(300, 260);
  QMouseEvent press(QEvent::MouseButtonPress, from, area->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(area.get(), &press);
  for (int i = 1; i <= 10; ++i) {
    const QPointF at = from + (to - from) * i / 10.0;
    QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area.get(), &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, to, area->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(area.get(), &release);
  // The stroke needs its own layer's pixels at once; no other layer is read here.
  QVERIFY(!decodes.onGui().isEmpty());
  QCOMPARE(decodes.onGui().filter(upper->imageFile.getQString()), decodes.onGui());

  decodes.open();
  QTRY_VERIFY_WITH_TIMEOUT(!area->isLoadingPictures(), 30000);
  QCOMPARE(f.undoStack.count(), steps + 1);
  QVERIFY(upper->getImage() != upperBefore);
  QCOMPARE(upper->imageState.load(), int(ImageModified));
  QVERIFY(middle->imageState.load() != ImageModified);
  QCOMPARE(area->grab().toImage(), shownWithEveryPicture(*area));

  f.undoStack.undo();
  QCOMPARE(upper->getImage(), upperBefore);
}

// After "+" on a panel whose pictures fill the image cache, the new layer's first stroke finds room made for its
// pixels: nothing is compressed under its first moves.
void TestLoadingPictures::firstMoveAfterNewLayerCompressesNothing()
{
  Halvern::Panel *panel = nullptr;
  const std::unique_ptr<SketchArea> area = showReopenedPanel(panel);
  QVERIFY(area);
  Sketch *sketch = panel->getSketch();
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    sketch->getLayer(i)->getImage();
  TImageCache *cache = TImageCache::instance();
  // A budget the pictures fill, with no room for another canvas-sized one.
  cache->setBudget(cache->getUsedBytes() * 4 / 3 + 1);
  cache->setCompressedBudget(1024ll * 1024 * 1024);
  QVERIFY(cache->isCached(sketch->getLayer(2)->cacheId));

  f.setTool("PaintBrush");
  addLayer(panel, QStringLiteral("Layer"), QImage());
  QCOMPARE(sketch->getLayerCount(), 4);
  QApplication::processEvents();
  TThreadPools::encoding()->waitForDone();
  const qint64 compressed = cache->getCompressedBytes();
  QVERIFY(compressed > 0);

  const QPointF from(200, 200);
  QMouseEvent press(QEvent::MouseButtonPress, from, area->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(area.get(), &press);
  const QPointF to(230, 210);
  QMouseEvent move(QEvent::MouseMove, to, area->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area.get(), &move);
  QCOMPARE(cache->getCompressedBytes(), compressed);
  Layer *fresh = sketch->getLayer(3);
  QVERIFY(!fresh->isUndrawn());
  QMouseEvent release(QEvent::MouseButtonRelease, to, area->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(area.get(), &release);
  const QPoint painted = area->winToWorld(((from + to) / 2).toPoint()).toPoint();
  QCOMPARE(qAlpha(fresh->getImage().pixel(painted)), 255);
}

void TestLoadingPictures::levelChangeReducesNothingOnGuiThread_data()
{
  QTest::addColumn<bool>("fullScreen");
  QTest::newRow("zoom in and out") << false;
  QTest::newRow("full screen and back") << true;
}

// With every layer's pixels in memory, a zoom or a full-screen switch to another reduction level reduces no picture
// on the GUI thread: the first paint shows the pictures of the level before, the new ones are made in the
// background and then shown, and the way back finds the pictures of the first level at hand.
void TestLoadingPictures::levelChangeReducesNothingOnGuiThread()
{
  QFETCH(bool, fullScreen);
  Halvern::Panel *panel = nullptr;
  const std::unique_ptr<SketchArea> area = showReopenedPanel(panel);
  QVERIFY(area);
  Sketch *sketch = panel->getSketch();
  TImageCache::instance()->setBudget(0);
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    QVERIFY(!sketch->getLayer(i)->getImage().isNull());
  const int firstLevel = ReducedLayers::levelFor(area->getViewMatrix().m11());
  QVERIFY(!SettledCanvas::grab(*area).isNull());
  const ReducedLayers &reduced = area->reducedLayers();
  const qint64 onGui = reduced.guiReducedPixelCount();
  const auto change = [&](bool there) {
    if (fullScreen)
      area->resize(there ? QSize(1200, 900) : QSize(640, 480));
    else
      area->zoom(QPointF(320, 240), there ? 2.0 : 0.5);
  };

  change(true);
  const int secondLevel = ReducedLayers::levelFor(area->getViewMatrix().m11());
  QVERIFY(secondLevel > 0 && secondLevel != firstLevel);
  QVERIFY(!showsNothing(area->grab().toImage()));
  QCOMPARE(reduced.guiReducedPixelCount(), onGui);
  QVERIFY(area->isLoadingPictures());
  const QImage atSecond = SettledCanvas::grab(*area);
  QCOMPARE(reduced.guiReducedPixelCount(), onGui);
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    QCOMPARE(reduced.shownLevel(sketch->getLayer(i)), secondLevel);
  QCOMPARE(atSecond, shownWithEveryPicture(*area));

  const qint64 reducedBefore = reduced.reducedPixelCount();
  change(false);
  area->grab();
  QVERIFY(!area->isLoadingPictures());
  QCOMPARE(reduced.reducedPixelCount(), reducedBefore);
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    QCOMPARE(reduced.shownLevel(sketch->getLayer(i)), firstLevel);
}

// A read under way when the canvas is given another panel stores nothing and shows nothing when it ends.
void TestLoadingPictures::readAfterPanelSwitchStoresNothing()
{
  Halvern::Panel *panel = reopenPanel();
  QVERIFY(panel);
  const std::unique_ptr<SketchArea> area = canvasFor(panel->getSketch(), false);
  QVERIFY(area);
  Sketch *sketch = panel->getSketch();
  DecodeWatch decodes;
  area->setSketch(sketch);
  area->grab();
  QTRY_VERIFY_WITH_TIMEOUT(decodes.elsewhere() > 0, 30000);

  area->setSketch(nullptr);
  QVERIFY(!area->isLoadingPictures());
  decodes.open();
  TThreadPools::waitForDone();
  QCoreApplication::processEvents();
  for (int i = 0; i < sketch->getLayerCount(); ++i)
    QVERIFY2(!TImageCache::instance()->isCached(sketch->getLayer(i)->cacheId), qPrintable(QString::number(i)));
  QCOMPARE(area->reducedLayers().keptCount(), 0);
}

// The loading progress is taken from the event loop, never inside the canvas's paint, also while other views'
// jobs advance meanwhile: a progress bar that repaints at once as it is told (as QProgressBar does) then never
// repaints the window inside that paint.
void TestLoadingPictures::noProgressIsShownInsideAPaint()
{
  Halvern::Panel *panel = reopenPanel();
  QVERIFY(panel);
  f.setTool("Pan");
  QWidget window;
  auto *area = new PaintDepthArea(&window);
  area->vectorObjectsVisible = false;
  area->setGeometry(0, 0, 640, 480);
  auto *bar = new QProgressBar(&window);
  bar->setGeometry(0, 490, 200, 20);
  window.resize(640, 520);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window, 30000));
  int insidePaint = 0;
  int told = 0;
  connect(PictureLoads::instance(), &PictureLoads::progressChanged, bar, [&](int done, int total) {
    ++told;
    if (area->depth > 0)
      ++insidePaint;
    bar->setRange(0, std::max(total, 1));
    bar->setValue(done);
    bar->repaint();
  });
  // Another view's job, advancing on its own threads while the canvas paints: the test lets its items go one by one.
  QThreadPool pool;
  ThreadGate step;
  const int items = 200;
  TMappedTasks<int> other;
  PictureLoads::instance()->watch(other.watcher());
  other.start(&pool, QList<int>(items), [&step](int) {
    step.tryAcquire(30000);
    return 0;
  });
  int letGo = 0;
  // One more item of the other job done, waited for without handling events: its progress is new to the canvas's
  // next paint.
  const auto advanceOther = [&] {
    step.release();
    ++letGo;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (other.watcher()->progressValue() < letGo && std::chrono::steady_clock::now() < limit)
      QThread::msleep(1);
    return other.watcher()->progressValue() >= letGo;
  };

  area->setSketch(panel->getSketch());
  // Fitted, then at 1:1 once the first reads ended: the second batch's start ends the first's watcher.
  QVERIFY(advanceOther());
  area->repaint();
  QTRY_VERIFY_WITH_TIMEOUT(!area->isLoadingPictures(), 30000);
  QVERIFY(advanceOther());
  area->zoom(QPointF(320, 240), 1.0 / area->getViewMatrix().m11());
  area->repaint();
  QTRY_VERIFY_WITH_TIMEOUT(!area->isLoadingPictures(), 30000);
  QVERIFY(advanceOther());
  area->repaint();
  for (; letGo < items; ++letGo)
    step.release();
  other.waitForFinished();
  QTRY_COMPARE_WITH_TIMEOUT(PictureLoads::instance()->getTotal(), 0, 30000);
  QVERIFY(told > 0);
  QCOMPARE(insidePaint, 0);
}

// The full pixels a canvas keeps for its paints at 1:1 are not compressed when the cache lets them go: they stay in
// memory anyway.
void TestLoadingPictures::pixelsTheCanvasKeepsAreNotCompressed()
{
  Halvern::Panel *panel = reopenPanel();
  QVERIFY(panel);
  const std::unique_ptr<SketchArea> area = canvasFor(panel->getSketch(), true);
  QVERIFY(area);
  Sketch *sketch = panel->getSketch();
  sketch->setCurrentLayerIndex(0);
  area->setSketch(sketch);
  QVERIFY(!SettledCanvas::grab(*area).isNull());
  TImageCache *cache = TImageCache::instance();
  cache->setCompressedBudget(1024ll * 1024 * 1024);
  cache->setBudget(1);
  for (int i = 1; i < sketch->getLayerCount(); ++i)
    QVERIFY2(!cache->isCached(sketch->getLayer(i)->cacheId), qPrintable(QString::number(i)));
  QCOMPARE(cache->getUsedBytes(), qint64(0));
  // Shown again at 1:1 from what the canvas keeps, decoding nothing: the current layer, which it does not keep, is
  // the blank paper.
  DecodeWatch decodes;
  decodes.open();
  area->update();
  QVERIFY(!SettledCanvas::grab(*area).isNull());
  QCOMPARE(decodes.elsewhere(), 0);
  QVERIFY(decodes.onGui().isEmpty());
}

QTEST_MAIN(TestLoadingPictures)
#include "tst_loadingpictures.moc"
