#include "sketchareafixture.h"

#include "layeroncanvas.h"
#include "settledcanvas.h"
#include "reopenedboard.h"
#include "storyboardxmlwriter.h"
#include "timagecache.h"
#include "tthreadpools.h"

#include <QTemporaryDir>
#include <QThreadPool>

namespace
{
const QColor brushColour(20, 40, 160);

bool saveBoard(StoryBoard *board, const QString &path)
{
  StoryboardXmlWriter writer(board, QFileInfo(path));
  return writer.saveToFile(true);
}

// The colour of the layer's pixel under a sketch point.
QColor layerColourAt(Layer *layer, const QPointF &sketchPoint)
{
  const QPoint pixel = layer->getCurrentMatrix().inverted().map(sketchPoint).toPoint();
  return layerOnCanvas(layer, layer->getImage()).pixelColor(pixel);
}
} // namespace

// Layer pictures the canvas asked to have read reach it late: after a stroke, a save, another view. The canvas
// then shows the layer's pixels, the reads end, and a picture older than the layer's never goes back into it.
class TestLateReads : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void readEndingBeforeStrokeAndSaveLeavesTheStrokeOnTheLayer();
  void levelChangeAfterStrokeAtOneToOneSettles_data();
  void levelChangeAfterStrokeAtOneToOneSettles();
  void strokeAfterPanelSwitchShowsAfterSaveAndNextStroke();

private:
  // A board of that many panels, each a paper and two drawn layers on a 2560 x 1920 canvas, written (the first
  // time) and read again with a cold cache; its first panel current, and a 640 x 480 canvas that shows no sketch
  // yet.
  void reopen(int panels);
  // Shows the sketch on the canvas, fitted or at 1:1 about the canvas's centre.
  void show(Sketch *sketch, bool oneToOne);
  // Zooms about the widget's centre to the given share of the fitted view.
  void zoomToFit(double share);
  // Paints the canvas and starts the reads its paint asks for, then waits until they have ended while the GUI
  // thread handles nothing else: what they read has yet to reach the canvas.
  void endReadsUnhandled();
  // A drag from one widget point to another in moves a few units apart; the button held at the end unless
  // release.
  void stroke(const QPointF &from, const QPointF &to, bool release = true);

  SketchAreaFixture f;
  std::unique_ptr<QTemporaryDir> m_dir;
  QString m_path;
  StoryBoard *m_board = nullptr;
};

void TestLateReads::initTestCase()
{
  f.setUpApp();
}

void TestLateReads::init()
{
  TApp::instance()->getPreferences().tabletPressure = false;
  TApp::instance()->storeCurrentColor(0, brushColour);
  SketchAreaFixture::resetBrushes();
  SketchAreaFixture::setTool("PaintBrush");
}

void TestLateReads::cleanup()
{
  f.area.reset();
  f.undoStack.clear();
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TThreadPools::waitForDone();
  TImageCache::instance()->setBudget(TImageCache::defaultBudget());
  TImageCache::instance()->setCompressedBudget(TImageCache::defaultCompressedBudget());
  m_board = nullptr;
  m_dir.reset();
}

void TestLateReads::reopen(int panels)
{
  f.area.reset();
  f.undoStack.clear();
  if (m_dir) {
    m_board = RealBoard::reopenAsCurrent(m_path);
  } else {
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->path() + QStringLiteral("/board.qsb");
    RealBoard::Shape shape;
    shape.panels = panels;
    shape.canvas = QSize(2560, 1920);
    m_board = RealBoard::writeAndReopenAsCurrent(m_path, shape);
  }
  QVERIFY(m_board);
  TApp::instance()->getPanelHandle()->setPanel(RealBoard::panels(m_board).first());
  f.area = std::make_unique<SketchArea>();
  f.area->vectorObjectsVisible = false;
  f.area->resize(640, 480);
  f.area->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.area.get(), 30000));
}

void TestLateReads::show(Sketch *sketch, bool oneToOne)
{
  sketch->viewMatrix = QTransform();
  if (oneToOne)
    sketch->viewMatrix = SketchAreaFixture::oneToOneView(*f.area);
  f.area->setSketch(sketch);
}

void TestLateReads::zoomToFit(double share)
{
  f.area->zoom(QPointF(f.area->width() / 2.0, f.area->height() / 2.0), share / f.area->getZoomFactor());
}

void TestLateReads::endReadsUnhandled()
{
  f.area->grab();
  // The reads start from a queued call; their pictures arrive through the watchers' own events, not handled here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  TThreadPools::loading()->waitForDone();
}

void TestLateReads::stroke(const QPointF &from, const QPointF &to, bool release)
{
  f.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= 12; ++i)
    f.mouse(QEvent::MouseMove, from + (to - from) * i / 12.0, Qt::NoButton, Qt::LeftButton);
  if (release)
    f.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// At 1:1 the canvas asks for the pixels of a layer held only in its file. The read ends before a stroke on that
// layer and reaches the canvas only after the save that follows; then the cache lets the saved pixels go, keeping
// no compressed copy, and a second stroke is drawn on the layer. Both strokes are on the layer, saved and read
// again, and on the canvas.
void TestLateReads::readEndingBeforeStrokeAndSaveLeavesTheStrokeOnTheLayer()
{
  reopen(1);
  if (QTest::currentTestFailed())
    return;
  TImageCache *cache = TImageCache::instance();
  cache->setCompressedBudget(0);
  Sketch *sketch = RealBoard::panels(m_board).first()->getSketch();
  sketch->setCurrentLayerIndex(1);
  Layer *layer = sketch->getLayer(1);
  QVERIFY(!cache->isCached(layer->cacheId));
  show(sketch, true);
  QCOMPARE(ReducedLayers::levelFor(f.area->getViewMatrix().m11()), 0);
  endReadsUnhandled();

  const QPointF from(120, 150), to(420, 190);
  const QPointF first = f.area->winToWorld(((from + to) / 2).toPoint());
  stroke(from, to);
  QVERIFY(saveBoard(m_board, m_path));
  cache->setBudget(1);
  QVERIFY(!cache->isCached(layer->cacheId));
  QCoreApplication::processEvents();
  QTRY_VERIFY_WITH_TIMEOUT(!f.area->isLoadingPictures(), 30000);

  const QPointF secondFrom(150, 330), secondTo(450, 360);
  const QPointF second = f.area->winToWorld(((secondFrom + secondTo) / 2).toPoint());
  stroke(secondFrom, secondTo);
  QCOMPARE(layerColourAt(layer, first), brushColour);
  QCOMPARE(layerColourAt(layer, second), brushColour);
  const QImage shown = SettledCanvas::grab(*f.area);
  QVERIFY(!shown.isNull());
  QCOMPARE(shown, SettledCanvas::grabAfresh(*f.area));
  QVERIFY(saveBoard(m_board, m_path));

  cache->setBudget(TImageCache::defaultBudget());
  reopen(1);
  if (QTest::currentTestFailed())
    return;
  Layer *reread = RealBoard::panels(m_board).first()->getSketch()->getLayer(1);
  QCOMPARE(layerColourAt(reread, first), brushColour);
  QCOMPARE(layerColourAt(reread, second), brushColour);
}

namespace
{
enum class AfterStroke
{
  ZoomOutToHalfTheFit,
  UndoThenFit,
  SecondStrokeUndoneThenFit,
  ZoomAndDrawAtOnce,
  ZoomMidStroke
};
} // namespace

void TestLateReads::levelChangeAfterStrokeAtOneToOneSettles_data()
{
  QTest::addColumn<int>("after");
  QTest::newRow("zoom out to half the fit") << int(AfterStroke::ZoomOutToHalfTheFit);
  QTest::newRow("undo then fit") << int(AfterStroke::UndoThenFit);
  QTest::newRow("two strokes and undo the second") << int(AfterStroke::SecondStrokeUndoneThenFit);
  QTest::newRow("zoom and draw at once") << int(AfterStroke::ZoomAndDrawAtOnce);
  QTest::newRow("zoom mid-stroke") << int(AfterStroke::ZoomMidStroke);
}

// A layer first shown reduced is drawn on at 1:1, and the view goes to another level, or back to the first after an
// undo, or changes while the pictures of the new level are still to come, or while the stroke goes on: the
// canvas's reads end, and it shows what a fresh canvas shows.
void TestLateReads::levelChangeAfterStrokeAtOneToOneSettles()
{
  QFETCH(int, after);
  reopen(1);
  if (QTest::currentTestFailed())
    return;
  Sketch *sketch = RealBoard::panels(m_board).first()->getSketch();
  sketch->setCurrentLayerIndex(2);
  show(sketch, false);
  QVERIFY(ReducedLayers::levelFor(f.area->getViewMatrix().m11()) > 0);
  QVERIFY(!SettledCanvas::grab(*f.area).isNull());
  zoomToFit(1.0 / f.area->getFitMatrix().m11());
  QCOMPARE(ReducedLayers::levelFor(f.area->getViewMatrix().m11()), 0);
  QVERIFY(!SettledCanvas::grab(*f.area).isNull());

  const QPointF from(150, 200), to(450, 260);
  switch (AfterStroke(after)) {
  case AfterStroke::ZoomOutToHalfTheFit:
    stroke(from, to);
    SettledCanvas::grab(*f.area);
    zoomToFit(0.5);
    break;
  case AfterStroke::UndoThenFit:
    stroke(from, to);
    SettledCanvas::grab(*f.area);
    f.undoStack.undo();
    SettledCanvas::grab(*f.area);
    zoomToFit(1.0);
    break;
  case AfterStroke::SecondStrokeUndoneThenFit:
    stroke(from, to);
    stroke(from + QPointF(0, 100), to + QPointF(0, 100));
    SettledCanvas::grab(*f.area);
    f.undoStack.undo();
    zoomToFit(1.0);
    break;
  case AfterStroke::ZoomAndDrawAtOnce:
    stroke(from, to);
    SettledCanvas::grab(*f.area);
    zoomToFit(0.5);
    stroke(QPointF(200, 150), QPointF(400, 300));
    break;
  case AfterStroke::ZoomMidStroke:
    stroke(from, to, false);
    f.area->grab();
    zoomToFit(0.5);
    f.area->grab();
    for (int i = 1; i <= 8; ++i)
      f.mouse(QEvent::MouseMove, to + QPointF(-20 * i, 10 * i), Qt::NoButton, Qt::LeftButton);
    f.mouse(QEvent::MouseButtonRelease, to + QPointF(-160, 80), Qt::LeftButton, Qt::NoButton);
    break;
  }
  const QImage shown = SettledCanvas::grab(*f.area);
  QVERIFY2(!shown.isNull(), "the canvas's reads never end");
  f.area->grab();
  QVERIFY(!f.area->isLoadingPictures());
  QCOMPARE(shown, SettledCanvas::grabAfresh(*f.area));
}

// Right after a switch to another panel, while the pictures of its layers are read, a stroke is drawn on one of
// them and saved; the pictures arrive after the save, the cache lets the saved pixels go, and a second stroke is
// drawn: the canvas shows both strokes.
void TestLateReads::strokeAfterPanelSwitchShowsAfterSaveAndNextStroke()
{
  reopen(2);
  if (QTest::currentTestFailed())
    return;
  const QList<Halvern::Panel *> panels = RealBoard::panels(m_board);
  show(panels.first()->getSketch(), false);
  QVERIFY(!SettledCanvas::grab(*f.area).isNull());
  TImageCache *cache = TImageCache::instance();
  cache->setCompressedBudget(0);

  Sketch *sketch = panels.at(1)->getSketch();
  sketch->setCurrentLayerIndex(2);
  TApp::instance()->getPanelHandle()->setPanel(panels.at(1));
  show(sketch, false);
  QVERIFY(ReducedLayers::levelFor(f.area->getViewMatrix().m11()) > 0);
  endReadsUnhandled();
  stroke(QPointF(120, 150), QPointF(420, 190));
  QVERIFY(saveBoard(m_board, m_path));
  cache->setBudget(1);
  QVERIFY(!cache->isCached(sketch->getLayer(2)->cacheId));
  QCoreApplication::processEvents();
  const QImage afterSave = SettledCanvas::grab(*f.area);
  QVERIFY(!afterSave.isNull());
  QCOMPARE(afterSave, SettledCanvas::grabAfresh(*f.area));

  stroke(QPointF(150, 330), QPointF(450, 360));
  const QImage shown = SettledCanvas::grab(*f.area);
  QVERIFY(!shown.isNull());
  QCOMPARE(shown, SettledCanvas::grabAfresh(*f.area));
}

QTEST_MAIN(TestLateReads)
#include "tst_latereads.moc"
