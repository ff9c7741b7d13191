// ctest groups 10
#include "reopenedcanvas.h"

#include "layercommands.h"
#include "layeroncanvas.h"
#include "settledcanvas.h"
#include "testgroup.h"
#include "timagecache.h"

#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>

namespace
{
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
} // namespace

// Random sequences of strokes on a reopened board under small image-cache budgets end with the pixels of the same
// sequence under no budget. The sequences are many and long: ctest runs them side by side, one seed to an entry,
// as the file's first line asks.
class TestRandomStrokes : public QObject, private ReopenedCanvas
{
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanup();
  void randomStrokesMatchEverythingInMemory_data();
  void randomStrokesMatchEverythingInMemory();

private:
  // The boards every random sequence starts from.
  QTemporaryDir m_boards;
};

void TestRandomStrokes::initTestCase()
{
  setUpApp();
}

void TestRandomStrokes::cleanup()
{
  tearDown();
}

void TestRandomStrokes::randomStrokesMatchEverythingInMemory_data()
{
  QTest::addColumn<quint32>("seed");
  for (quint32 seed = 1; seed <= 10; ++seed)
    if (TestGroup::keepsRow(int(seed - 1)))
      QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Random sequences of strokes (many started while the panel's pictures load), panel and layer switches, zooms to
// any level from 1:1 to a quarter of the fitted view, new layers, undo, redo and saves (some while a stroke goes
// on), under budgets that hold less than a panel's pictures, with compressed copies, give the board the same pixels
// as under no budget, after the save and read again; and the canvas ends showing what a fresh canvas shows.
void TestRandomStrokes::randomStrokesMatchEverythingInMemory()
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

QTEST_MAIN(TestRandomStrokes)
#include "tst_randomstrokes.moc"
