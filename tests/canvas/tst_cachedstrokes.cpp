#include "reopenedcanvas.h"

#include "layeroncanvas.h"
#include "settledcanvas.h"
#include "timagecache.h"

// Strokes on layers whose pixels the image cache holds only compressed, or lets go and brings back while the
// canvas draws, land on the layer, stay there through save, undo and redo, and decompress nothing per move.
class TestCachedStrokes : public QObject, private ReopenedCanvas
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void strokeOnLayerHeldOnlyCompressedLandsAndStays();
  void strokeMovesDecompressTheLayerAtMostOnce_data();
  void strokeMovesDecompressTheLayerAtMostOnce();
  void strokeThatChangesNoPixelIsNoStep();
  void strokeOnPixelsTheCanvasKeepsReadsAndCopiesNothing();

private:
  // A reopened board of two panels, each a paper and two drawn layers on a 1600 x 1200 canvas, with panel 1's
  // three layers drawn on (so they must stay in memory) and panel 2 shown fitted on the canvas, its pictures read
  // and then let go to their compressed copies. The budget leaves room for what must stay and half of a picture.
  void prepareCompressedPanel();
};

void TestCachedStrokes::initTestCase()
{
  setUpApp();
}

void TestCachedStrokes::cleanup()
{
  tearDown();
}

void TestCachedStrokes::prepareCompressedPanel()
{
  const RealBoard::Shape shape = writeBoard(2);
  if (QTest::currentTestFailed())
    return;
  QVERIFY(reopen());
  QCOMPARE(m_panels.size(), 2);
  TImageCache *cache = TImageCache::instance();
  cache->setCompressedBudget(TImageCache::defaultCompressedBudget());
  f.setTool("PaintBrush");
  Sketch *first = m_panels.at(0)->getSketch();
  for (int i = 0; i < first->getLayerCount(); ++i) {
    first->setCurrentLayerIndex(i);
    stroke({QPointF(100, 100 + 30 * i), QPointF(400, 150 + 30 * i)});
    QCOMPARE(first->getLayer(i)->imageState.load(), int(ImageModified));
    QCOMPARE(first->getLayer(i)->getImageSize(), shape.canvas);
  }
  const qint64 canvasBytes = qint64(shape.canvas.width()) * shape.canvas.height() * 4;
  const qint64 mustStay = first->getLayerCount() * canvasBytes;

  QVERIFY(showPanel(m_panels.at(1), true));
  m_panels.at(1)->getSketch()->setCurrentLayerIndex(0);
  // Every picture that may go goes to its compressed copy; then the budget keeps (beside its quarter for spare
  // buffers) what must stay and half of a canvas-sized picture.
  cache->setBudget(1);
  cache->setBudget((mustStay + canvasBytes / 2) * 4 / 3);
  Layer *paper = m_panels.at(1)->getSketch()->getLayer(0);
  QVERIFY(cache->peek(paper->cacheId).isNull());
  QVERIFY(cache->isCached(paper->cacheId));
}

// On a reopened board, a stroke on a canvas-sized picture that the cache holds only compressed, with less room
// than what must stay and that picture, changes its pixels, is saved with them, and undoes and redoes, on the
// layer and on the screen.
void TestCachedStrokes::strokeOnLayerHeldOnlyCompressedLandsAndStays()
{
  prepareCompressedPanel();
  if (QTest::currentTestFailed())
    return;
  Layer *paper = m_panels.at(1)->getSketch()->getLayer(0);
  const QImage original = Layer::readPicture(paper->imageFile, true, paper->canvasSize);
  const QImage shownBefore = f.area->grab().toImage();
  const int steps = f.undoStack.count();

  const QPointF from(150, 300), to(450, 200);
  stroke({from, to});
  QCOMPARE(f.undoStack.count(), steps + 1);
  QCOMPARE(f.undoStack.undoText(), QStringLiteral("Paintbrush"));
  const QImage painted = paper->getImage().copy();
  QCOMPARE(painted.size(), original.size());
  const QPoint under = f.area->winToWorld(((from + to) / 2).toPoint()).toPoint();
  QVERIFY(painted.pixel(under) != original.pixel(under));
  QCOMPARE(painted.pixelColor(under), QColor(20, 40, 160));
  // The stroke shows where it was drawn as soon as it is drawn, not once the whole picture has been reduced again
  // in the background, and it stays once nothing is left to read.
  const QImage shownAfter = f.area->grab().toImage();
  const QPoint middle = ((from + to) / 2).toPoint();
  QVERIFY(shownAfter.pixel(middle) != shownBefore.pixel(middle));
  QCOMPARE(SettledCanvas::grab(*f.area), shownAfter);

  f.undoStack.undo();
  QCOMPARE(paper->getImage(), original);
  QTRY_COMPARE_WITH_TIMEOUT(f.area->grab().toImage(), shownBefore, 30000);
  f.undoStack.redo();
  QCOMPARE(paper->getImage(), painted);
  QTRY_COMPARE_WITH_TIMEOUT(f.area->grab().toImage(), shownAfter, 30000);

  QVERIFY(saveBoard(m_board, m_path));
  QVERIFY(reopen());
  Layer *reread = m_panels.at(1)->getSketch()->getLayer(0);
  QCOMPARE(layerOnCanvas(reread, reread->getImage()), painted);
}

void TestCachedStrokes::strokeMovesDecompressTheLayerAtMostOnce_data()
{
  QTest::addColumn<QString>("tool");
  QTest::addColumn<double>("strength");
  QTest::newRow("paintbrush") << QStringLiteral("PaintBrush") << 100.0;
  QTest::newRow("translucent paintbrush") << QStringLiteral("PaintBrush") << 50.0;
  QTest::newRow("eraser") << QStringLiteral("Eraser") << 100.0;
}

// A stroke's moves on a picture held only compressed bring it back once and keep it while the stroke lasts; the
// canvas shows the stroke as soon as it is drawn.
void TestCachedStrokes::strokeMovesDecompressTheLayerAtMostOnce()
{
  QFETCH(QString, tool);
  QFETCH(double, strength);
  prepareCompressedPanel();
  if (QTest::currentTestFailed())
    return;
  TTool *brush = SketchAreaFixture::setTool(qPrintable(tool));
  SketchAreaFixture::setProperty(brush, 1, strength);
  Layer *paper = m_panels.at(1)->getSketch()->getLayer(0);
  TImageCache *cache = TImageCache::instance();
  const quint64 before = cache->getDecompressions();
  const QImage shownBefore = f.area->grab().toImage();

  const QPointF from(150, 300), to(450, 200);
  f.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= 10; ++i) {
    f.mouse(QEvent::MouseMove, from + (to - from) * i / 10.0, Qt::NoButton, Qt::LeftButton);
    QVERIFY2(!cache->peek(paper->cacheId).isNull(), qPrintable(QString::number(i)));
  }
  f.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  QVERIFY(cache->getDecompressions() - before <= 1);
  QCOMPARE(paper->imageState.load(), int(ImageModified));
  QVERIFY(paper->getImage() != Layer::readPicture(paper->imageFile, true, paper->canvasSize));
  const QPoint middle = ((from + to) / 2).toPoint();
  QVERIFY(f.area->grab().toImage().pixel(middle) != shownBefore.pixel(middle));
}

// An eraser over a layer with nothing on it changes no pixel: no step, and the layer is not marked modified.
void TestCachedStrokes::strokeThatChangesNoPixelIsNoStep()
{
  f.setUpCanvas();
  f.layer->getImage();
  const int state = f.layer->imageState.load();
  SketchAreaFixture::setTool("Eraser");
  stroke({QPointF(100, 100), QPointF(300, 200)});
  QCOMPARE(f.undoStack.count(), 0);
  QCOMPARE(f.layer->imageState.load(), state);
  SketchAreaFixture::setTool("PaintBrush");
  stroke({QPointF(100, 100), QPointF(300, 200)});
  QCOMPARE(f.undoStack.count(), 1);
  QCOMPARE(f.layer->imageState.load(), int(ImageModified));
}

// At 1:1 the canvas keeps the pixels of the layers it shows, and the image cache makes no copy of them when it
// lets them go. A stroke on such a layer then paints those very pixels in place, handed back to the cache: none is
// read again on the GUI thread, and nothing else holding them (the reads that brought them) makes it copy them.
void TestCachedStrokes::strokeOnPixelsTheCanvasKeepsReadsAndCopiesNothing()
{
  writeBoard(1);
  if (QTest::currentTestFailed())
    return;
  QVERIFY(reopen());
  Sketch *sketch = m_panels.first()->getSketch();
  QVERIFY(sketch->getLayerCount() > 1);
  sketch->setCurrentLayerIndex(1);
  f.area->zoom(QPointF(320, 240), 1.0 / f.area->getViewMatrix().m11());
  QVERIFY(!SettledCanvas::grab(*f.area).isNull());
  Layer *paper = sketch->getLayer(0);
  TImageCache *cache = TImageCache::instance();
  const qint64 kept = cache->peek(paper->cacheId).cacheKey();
  QVERIFY(kept != 0);
  cache->setBudget(1);
  QVERIFY(!cache->isCached(paper->cacheId));

  sketch->setCurrentLayerIndex(0);
  f.setTool("PaintBrush");
  const QPointF from(100, 100), to(300, 200);
  f.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  QCOMPARE(cache->peek(paper->cacheId).cacheKey(), kept);
  for (int i = 1; i <= 8; ++i)
    f.mouse(QEvent::MouseMove, from + (to - from) * i / 8.0, Qt::NoButton, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  const QImage original = Layer::readPicture(paper->imageFile, true, paper->canvasSize);
  const QPoint under = f.area->winToWorld(((from + to) / 2).toPoint()).toPoint();
  const QImage painted = paper->getImage();
  QVERIFY(painted.pixel(under) != original.pixel(under));
  // Painted in place: nothing else held the pixels, which would have made the stroke copy them first.
  QCOMPARE(painted.cacheKey() >> 32, kept >> 32);
}

QTEST_MAIN(TestCachedStrokes)
#include "tst_cachedstrokes.moc"
