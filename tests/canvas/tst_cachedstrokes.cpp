#include "sketchareafixture.h"

#include "layercommands.h"
#include "layeroncanvas.h"
#include "reopenedboard.h"
#include "settledcanvas.h"
#include "storyboardxmlwriter.h"
#include "timagecache.h"
#include "tthreadpools.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace
{
constexpr qint64 megabyte = 1024 * 1024;

// A hash of every layer's pixels where they show, panel after panel.
QList<size_t> boardDigests(StoryBoard *board)
{
  QList<size_t> digests;
  for (Layer *layer : RealBoard::layers(RealBoard::panels(board))) {
    const QImage pixels = layerOnCanvas(layer, layer->getImage());
    size_t hash = qHash(pixels.size());
    for (int y = 0; y < pixels.height(); ++y)
      hash = qHashBits(pixels.constScanLine(y), size_t(pixels.width()) * 4, hash);
    digests << hash;
  }
  return digests;
}

// Copies the board file and its picture folders from one folder into a new one.
bool copyBoard(const QString &from, const QString &to)
{
  if (!QDir().mkpath(to))
    return false;
  for (const QFileInfo &file : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString target = to + QLatin1Char('/') + file.fileName();
    if (file.isDir() ? !copyBoard(file.filePath(), target) : !QFile::copy(file.filePath(), target))
      return false;
  }
  return true;
}

bool saveBoard(StoryBoard *board, const QString &path)
{
  StoryboardXmlWriter writer(board, QFileInfo(path));
  return writer.saveToFile(true);
}
} // namespace

// Strokes on layers whose pixels the image cache holds only compressed, or lets go and brings back while the
// canvas draws, land on the layer, stay there through save, undo and redo, and decompress nothing per move.
class TestCachedStrokes : public QObject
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
  void randomStrokesMatchEverythingInMemory_data();
  void randomStrokesMatchEverythingInMemory();

private:
  // A reopened board of two panels, each a paper and two drawn layers on a 1600 x 1200 canvas, with panel 1's
  // three layers drawn on (so they must stay in memory) and panel 2 shown fitted on the canvas, its pictures read
  // and then let go to their compressed copies. The budget leaves room for what must stay and half of a picture.
  void prepareCompressedPanel();
  // Writes a board of that many panels, each a paper and two drawn layers on a 1600 x 1200 canvas, at m_path in a
  // new folder.
  RealBoard::Shape writeBoard(int panels);
  // Opens the board at m_path again with a cold cache and shows its first panel.
  StoryBoard *reopen();
  // Shows panel; false when its pictures, waited for, are not read within 30 s.
  bool showPanel(Halvern::Panel *panel, bool waitForPictures);
  void stroke(const QList<QPointF> &path);
  void forgetBoard();

  SketchAreaFixture f;
  std::unique_ptr<QTemporaryDir> m_dir;
  // The boards every random sequence starts from.
  QTemporaryDir m_boards;
  QString m_path;
  StoryBoard *m_board = nullptr;
  QList<Halvern::Panel *> m_panels;
};

void TestCachedStrokes::initTestCase()
{
  f.setUpApp();
  TApp::instance()->getPreferences().tabletPressure = false;
  TApp::instance()->storeCurrentColor(0, QColor(20, 40, 160));
  SketchAreaFixture::resetBrushes();
}

void TestCachedStrokes::cleanup()
{
  forgetBoard();
  TImageCache::instance()->setBudget(TImageCache::defaultBudget());
  TImageCache::instance()->setCompressedBudget(TImageCache::defaultCompressedBudget());
  SketchAreaFixture::resetBrushes();
  m_dir.reset();
}

void TestCachedStrokes::forgetBoard()
{
  if (f.area)
    f.area->setSketch(nullptr);
  f.area.reset();
  f.undoStack.clear();
  TApp::instance()->getPanelHandle()->setPanel(nullptr);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TThreadPools::waitForDone();
  m_board = nullptr;
  m_panels.clear();
}

StoryBoard *TestCachedStrokes::reopen()
{
  forgetBoard();
  m_board = RealBoard::reopenAsCurrent(m_path);
  if (!m_board)
    return nullptr;
  m_panels = RealBoard::panels(m_board);
  f.area = std::make_unique<SketchArea>();
  f.area->vectorObjectsVisible = false;
  f.area->resize(640, 480);
  f.area->show();
  if (!QTest::qWaitForWindowExposed(f.area.get(), 30000))
    return nullptr;
  return showPanel(m_panels.first(), true) ? m_board : nullptr;
}

bool TestCachedStrokes::showPanel(Halvern::Panel *panel, bool waitForPictures)
{
  TApp::instance()->getPanelHandle()->setPanel(panel);
  f.area->setSketch(panel->getSketch());
  f.area->grab();
  return !waitForPictures || QTest::qWaitFor([&] { return !f.area->isLoadingPictures(); }, 30000);
}

void TestCachedStrokes::stroke(const QList<QPointF> &path)
{
  // Moves a few units apart, so that each paints a piece.
  QList<QPointF> points{path.first()};
  for (int i = 1; i < path.size(); ++i)
    for (int k = 1; k <= 4; ++k)
      points << path.at(i - 1) + (path.at(i) - path.at(i - 1)) * k / 4.0;
  f.drag(points);
}

RealBoard::Shape TestCachedStrokes::writeBoard(int panels)
{
  m_dir = std::make_unique<QTemporaryDir>();
  m_path = m_dir->path() + QStringLiteral("/board.qsb");
  RealBoard::Shape shape;
  shape.panels = panels;
  shape.canvas = QSize(1600, 1200);
  TestModelContext context;
  [&] { QVERIFY(RealBoard::write(m_path, shape, context)); }();
  return shape;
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

void TestCachedStrokes::randomStrokesMatchEverythingInMemory_data()
{
  QTest::addColumn<quint32>("seed");
  for (quint32 seed = 1; seed <= 10; ++seed)
    QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Random sequences of strokes (many started while the panel's pictures load), panel and layer switches, zooms to
// any level from 1:1 to a quarter of the fitted view, new layers, undo, redo and saves (some while a stroke goes
// on), under budgets that hold less than a panel's pictures, with compressed copies, give the board the same pixels
// as under no budget, after the save and read again; and the canvas ends showing what a fresh canvas shows.
void TestCachedStrokes::randomStrokesMatchEverythingInMemory()
{
  QFETCH(quint32, seed);
  // One board for every sequence: the sequences differ by their seed. The budget is three canvas-sized pictures, of
  // which the pictures get three quarters (less than a panel's three) and spare buffers the rest; the compressed
  // copies get two thirds of it, as the default budgets are set. Larger pictures would only make each sequence
  // slower.
  const QString original = m_boards.path() + QStringLiteral("/original");
  RealBoard::Shape shape;
  shape.panels = 3;
  shape.panelsPerScene = 3;
  shape.canvas = QSize(1600, 1200);
  if (!QFileInfo::exists(original)) {
    TestModelContext context;
    QVERIFY(QDir().mkpath(original));
    QVERIFY(RealBoard::write(original + QStringLiteral("/board.qsb"), shape, context));
  }
  const qint64 budget = qint64(shape.canvas.width()) * shape.canvas.height() * 4 * 3;
  m_dir = std::make_unique<QTemporaryDir>();

  const auto run = [&](const QString &name, bool budgeted, QList<size_t> *digests) {
    const QString folder = m_dir->path() + QLatin1Char('/') + name;
    QVERIFY(copyBoard(original, folder));
    m_path = folder + QStringLiteral("/board.qsb");
    QVERIFY(reopen());
    TImageCache *cache = TImageCache::instance();
    cache->setBudget(budgeted ? budget : 0);
    cache->setCompressedBudget(budgeted ? budget * 2 / 3 : 0);

    QRandomGenerator random(seed);
    const char *tools[] = {"Pencil", "PaintBrush", "AirBrush", "Eraser"};
    const auto point = [&] { return QPointF(20 + random.bounded(600), 20 + random.bounded(440)); };
    const auto pickTool = [&] {
      TTool *tool = SketchAreaFixture::setTool(tools[random.bounded(4)]);
      if (tool->getName() != "Pencil")
        SketchAreaFixture::setProperty(tool, 1, random.bounded(2) == 0 ? 100.0 : 40.0);
    };
    Halvern::Panel *panel = m_panels.first();
    for (int action = 0; action < 60; ++action) {
      Sketch *sketch = panel->getSketch();
      switch (random.bounded(10)) {
      case 0: // another panel, drawn on before its pictures are read or after
        panel = m_panels.at(random.bounded(int(m_panels.size())));
        QVERIFY(showPanel(panel, random.bounded(2) == 0));
        break;
      case 1: { // anywhere from 1:1 to a quarter of the fitted view
        const double oneToOne = 1.0 / f.area->getFitMatrix().m11();
        const double zoom = 0.25 * std::pow(oneToOne / 0.25, random.bounded(101) / 100.0);
        f.area->zoom(QPointF(320, 240), zoom / f.area->getZoomFactor());
        break;
      }
      case 2:
        if (random.bounded(3) == 0) {
          f.setTool("Pencil");
          addLayer(panel, QStringLiteral("Layer"), QImage());
          stroke({point(), point()});
        } else {
          sketch->setCurrentLayerIndex(int(random.bounded(sketch->getLayerCount())));
        }
        break;
      case 3:
        f.undoStack.undo();
        break;
      case 4:
        f.undoStack.redo();
        break;
      case 5:
        if (random.bounded(3) == 0) {
          QVERIFY(saveBoard(m_board, m_path));
          break;
        }
        if (random.bounded(2) == 0) {
          // Saved while the button is held: the stroke goes on after the save.
          pickTool();
          const QPointF from = point(), middle = point(), to = point();
          f.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
          for (int k = 1; k <= 4; ++k)
            f.mouse(QEvent::MouseMove, from + (middle - from) * k / 4.0, Qt::NoButton, Qt::LeftButton);
          QVERIFY(saveBoard(m_board, m_path));
          for (int k = 1; k <= 4; ++k)
            f.mouse(QEvent::MouseMove, middle + (to - middle) * k / 4.0, Qt::NoButton, Qt::LeftButton);
          f.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
          break;
        }
        Q_FALLTHROUGH();
      default: {
        pickTool();
        QList<QPointF> path;
        for (int i = 0, count = 2 + int(random.bounded(4)); i < count; ++i)
          path << point();
        stroke(path);
        break;
      }
      }
      // Between two actions the canvas handles what reached it meanwhile, all of it until nothing more comes, or
      // nothing (a busy GUI thread): the pictures read arrive before, between or after strokes and saves.
      switch (random.bounded(3)) {
      case 0:
        QCoreApplication::processEvents();
        break;
      case 1:
        QVERIFY2(!SettledCanvas::grab(*f.area).isNull(), qPrintable(QString::number(action)));
        break;
      default:
        break;
      }
    }
    const QImage shown = SettledCanvas::grab(*f.area);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, SettledCanvas::grabAfresh(*f.area));
    *digests = boardDigests(m_board);
    if (budgeted) {
      QVERIFY(saveBoard(m_board, m_path));
      QVERIFY(reopen());
      QCOMPARE(boardDigests(m_board), *digests);
    }
    SketchAreaFixture::resetBrushes();
  };
  QList<size_t> inMemory;
  run(QStringLiteral("in-memory"), false, &inMemory);
  if (QTest::currentTestFailed())
    return;
  QList<size_t> budgeted;
  run(QStringLiteral("budgeted"), true, &budgeted);
  if (QTest::currentTestFailed())
    return;
  QCOMPARE(budgeted, inMemory);
}

QTEST_MAIN(TestCachedStrokes)
#include "tst_cachedstrokes.moc"
