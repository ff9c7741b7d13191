#include "sketchareafixture.h"

#include "reopenedboard.h"
#include "storyboardbuilder.h"
#include "storyboardxmlwriter.h"
#include "testmodelcontext.h"
#include "trop.h"
#include "tthreadpools.h"

#include <QPainter>
#include <QTemporaryDir>

namespace
{
const QSize canvasSize(1600, 1200);
// The drawing of the layer as saved: it is stored cropped to this box.
const QRect drawnBox(600, 400, 200, 150);
const QColor magenta(255, 0, 255);

// A board of one panel: a white paper and a layer whose drawing the save crops to drawnBox.
bool writeBoard(const QString &path)
{
  TestModelContext context;
  StoryBoard board;
  StoryBoardBuilder builder(board, &context);
  builder.canvas(canvasSize);
  Sketch *sketch = builder.addSceneOfPanels(1)->getPanel(0)->getSketch();
  auto *layer = new Layer(false);
  sketch->addLayer(layer);
  QImage drawn = TRop::transparentImage(canvasSize);
  QPainter(&drawn).fillRect(drawnBox, Qt::darkGreen);
  layer->setRaster(drawn);
  layer->imageState = ImageModified;
  builder.finish();
  StoryboardXmlWriter writer(&board, QFileInfo(path));
  const bool saved = writer.saveToFile(true);
  context.currentStoryBoard = nullptr;
  return saved;
}
} // namespace

// A layer's picture replaced on disk while the board is open, before the layer was read, by a picture whose size is
// not the layer's box: the canvas shows it whole, at 1:1 and reduced, a canvas-sized picture over the canvas and one
// of another size at the box's corner, never shifted by the box or cut by it.
class TestChangedPicture : public QObject
{
  Q_OBJECT

  SketchAreaFixture f;

private slots:
  void initTestCase() { f.setUpApp(); }

  void cleanup()
  {
    f.tearDown();
    TThreadPools::waitForDone();
  }

  void pictureOfAnotherSizeShowsWhole_data()
  {
    QTest::addColumn<bool>("canvasSized");
    QTest::addColumn<bool>("oneToOne");
    QTest::newRow("canvas-sized, at 1:1") << true << true;
    QTest::newRow("canvas-sized, fitted and reduced") << true << false;
    QTest::newRow("another size, at 1:1") << false << true;
    QTest::newRow("another size, fitted and reduced") << false << false;
  }

  void pictureOfAnotherSizeShowsWhole()
  {
    QFETCH(bool, canvasSized);
    QFETCH(bool, oneToOne);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.qsb"));
    QVERIFY(writeBoard(path));
    StoryBoard *board = RealBoard::reopenAsCurrent(path);
    QVERIFY(board);
    Sketch *sketch = board->getPanel(0)->getSketch();
    Layer *layer = sketch->getLayer(1);
    QCOMPARE(layer->bbox, drawnBox);

    // A magenta rectangle, away from the box for the canvas-sized picture, filling the other.
    const QRect ink = canvasSized ? QRect(500, 380, 300, 200) : QRect(drawnBox.topLeft(), QSize(300, 200));
    QImage replacement = TRop::transparentImage(canvasSized ? canvasSize : ink.size());
    QPainter(&replacement).fillRect(canvasSized ? ink : replacement.rect(), magenta);
    QVERIFY(replacement.save(dir.filePath(QStringLiteral("board/board_1_1_2.png")), "PNG"));

    TApp::instance()->getPanelHandle()->setPanel(board->getPanel(0));
    f.area = std::make_unique<SketchArea>();
    f.area->vectorObjectsVisible = false;
    f.area->resize(640, 480);
    f.area->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.area.get(), 30000));
    if (oneToOne)
      sketch->viewMatrix = SketchAreaFixture::oneToOneView(*f.area);
    f.area->setSketch(sketch);
    QCOMPARE(ReducedLayers::levelFor(f.area->getViewMatrix().m11()) == 0, oneToOne);
    const QImage shown = SettledCanvas::grab(*f.area, *f.area);
    QVERIFY(!shown.isNull());

    // The rectangle's corners, a few pixels inside it, and a few pixels outside them.
    const QTransform toWidget = f.area->getViewMatrix();
    const QRect inside = ink.adjusted(12, 12, -12, -12);
    for (const QPoint &corner : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()}) {
      const QPoint at = toWidget.map(QPointF(corner)).toPoint();
      QVERIFY2(shown.rect().contains(at), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
      QCOMPARE(shown.pixelColor(at), magenta);
    }
    const QRect outside = ink.adjusted(-12, -12, 12, 12);
    for (const QPoint &corner : {outside.topLeft(), outside.topRight(), outside.bottomLeft(), outside.bottomRight()})
      QVERIFY(shown.pixelColor(toWidget.map(QPointF(corner)).toPoint()) != magenta);
  }
};

QTEST_MAIN(TestChangedPicture)
#include "tst_changedpicture.moc"
