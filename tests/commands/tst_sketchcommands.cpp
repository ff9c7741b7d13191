/*
 * Runs the undoable commands that clear a layer, a sketch, a sketch note or an x-sheet drawing,
 * and the one that imports a picture, then compares pixels, placements and signals. init()
 * installs a new one-panel board and the shared undo stack in the TApp singleton, and cleanup()
 * takes both out again. VERIFY_ROUND_TRIP runs an edit, undoes and redoes it, and leaves it done,
 * so a test that goes on from there starts with an undo.
 */
#include "layer.h"
#include "modelcheck.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "sketchcommands.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "undo.h"
#include "undoroundtrip.h"
#include "xsheetpage.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

namespace
{
const QSize canvas(40, 30);

// Everything a command may change in a layer, to compare a layer with itself before an edit.
struct LayerState
{
  // copy() makes a deep copy of the pixels, so the snapshot stays as it was while the command
  // changes the layer.
  explicit LayerState(Layer *layer)
      : raster(layer->getImage().copy()), bbox(layer->bbox), isFullCanvas(layer->isFullCanvas),
        start(layer->getPlacement(StartMatrix)), end(layer->getPlacement(EndMatrix)), imageState(layer->imageState)
  {
  }
  // imageState is left out because an undo does not bring it back: a layer that was ImageLoaded
  // before the edit is ImageModified after the undo, which checkUndoRedo() tests on its own.
  bool samePixelsAndPlace(const LayerState &other) const
  {
    return raster == other.raster && bbox == other.bbox && isFullCanvas == other.isFullCanvas && start == other.start &&
           end == other.end && start.getMatrix() == other.start.getMatrix() && end.getMatrix() == other.end.getMatrix();
  }
  QImage raster;
  QRect bbox;
  bool isFullCanvas;
  Placement start;
  Placement end;
  int imageState;
};

// A layer's pixels where they stand on the canvas, whether it is kept cropped or not.
QImage onCanvas(Layer *layer)
{
  QImage image = ModelCheck::filledImage(canvas, Qt::transparent);
  QPainter painter(&image);
  const QImage picture = layer->getImage();
  painter.drawImage(layer->pictureOrigin(picture.size()), picture);
  return image;
}

QColor at(const QImage &image, int x, int y)
{
  // pixel() returns the colour with its alpha and fromRgba() keeps it; the plain QColor(QRgb)
  // constructor drops the alpha, and a transparent pixel would then pass for opaque black.
  return QColor::fromRgba(image.pixel(x, y));
}

// An upper layer with a red square drawn at (10, 8) .. (19, 15), kept cropped like a saved layer.
Layer *drawnLayer(const Placement &placement)
{
  QImage image = ModelCheck::filledImage(canvas, Qt::transparent);
  QPainter(&image).fillRect(QRect(10, 8, 10, 8), Qt::red);
  auto *layer = new Layer(image, Placement(), false);
  layer->cropToBBox();
  layer->setPlacement(placement, StartMatrix);
  layer->setPlacement(Placement(3, 4, 15, 12, 1, 1, 0.5), EndMatrix);
  // Set after the calls that change the layer, so an ImageModified found later must come from the
  // command under test.
  layer->imageState = ImageLoaded;
  return layer;
}
}

class TestSketchCommands : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void clearLayer_data();
  void clearLayer();
  void clearSketch();
  void clearSketchNote();
  void clearXSheetSketch();
  void nothingToClear();
  void importImage_data();
  void importImage();

private:
  Halvern::Panel *panel() const { return m_scene->getPanel(0); }
  Sketch *sketch() const { return panel()->getSketch(); }
  StoryBoard &storyBoard() const { return *TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  // Undoes and redoes the last step, checking the layer's states against those before and after it.
  void checkUndoRedo(Layer *layer, const LayerState &before, const LayerState &after);

  QUndoStack m_stack;
  Halvern::Scene *m_scene = nullptr;
};

void TestSketchCommands::init()
{
  TApp *app = TApp::instance();
  app->setUndoStack(&m_stack);
  auto *board = new StoryBoard;
  board->setCanvasSize(canvas);
  app->getStoryBoardHandle()->setStoryBoard(board);
  m_scene = new Halvern::Scene(true);
  board->addScene(m_scene);
  new Halvern::Panel(m_scene, true);
  board->renumberScenes();
  board->rebuildPanelIndex();
  sketch()->getLayer(0)->setRaster(ModelCheck::filledImage(canvas, Qt::blue));
  sketch()->getLayer(0)->imageState = ImageLoaded;
}

void TestSketchCommands::cleanup()
{
  // The steps were made from the panels and sketches of the current board, so they go first, while
  // that board is still installed.
  m_stack.clear();
  TApp *app = TApp::instance();
  app->getStoryBoardHandle()->setStoryBoard(nullptr);
  app->setUndoStack(nullptr);
}

// Expects the command on top of the stack to be done and leaves it done again, so callers can
// check the final pixels. A failed check returns from this function only; the calling test goes
// on.
void TestSketchCommands::checkUndoRedo(Layer *layer, const LayerState &before, const LayerState &after)
{
  // Created here so that it counts just this undo and redo, one signal each, whatever the test has
  // emitted before.
  QSignalSpy modified(sketch(), &Sketch::sketchModified);
  m_stack.undo();
  const LayerState undone(layer);
  QVERIFY(undone.samePixelsAndPlace(before));
  QCOMPARE(undone.imageState, int(ImageModified));
  m_stack.redo();
  const LayerState redone(layer);
  QVERIFY(redone.samePixelsAndPlace(after));
  QCOMPARE(redone.imageState, int(ImageModified));
  QCOMPARE(modified.count(), 2);
}

void TestSketchCommands::clearLayer_data()
{
  QTest::addColumn<bool>("background");
  QTest::newRow("background") << true;
  QTest::newRow("upper layer") << false;
}

void TestSketchCommands::clearLayer()
{
  QFETCH(bool, background);
  sketch()->addLayer(drawnLayer(Placement(5, 2, 15, 12, 2, 1, 0.3)));
  sketch()->setCurrentLayerIndex(background ? 0 : 1);
  Layer *layer = sketch()->getCurrentLayer();
  const LayerState before(layer);

  QSignalSpy modified(sketch(), &Sketch::sketchModified);
  LayerState after(layer);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Clear Layer"),
      [&] {
        ::clearLayer(panel());
        QCOMPARE(m_stack.count(), 1);
        QCOMPARE(modified.count(), 1);
        // Taken right after the command, before the macro undoes and redoes it, so checkUndoRedo()
        // compares the redo with the first run.
        after = LayerState(layer);
      },
      [&] {
        const QImage pixels = onCanvas(layer);
        // Two opposite corners and a point of the red rectangle, which covers x 10 to 19 and y 8
        // to 15. The corners catch a clear that is limited to the old bounding box.
        for (const QPoint &p : {QPoint(0, 0), QPoint(12, 10), QPoint(39, 29)})
          QCOMPARE(at(pixels, p.x(), p.y()), background ? QColor(Qt::white) : QColor(Qt::transparent));
        QCOMPARE(layer->imageState, int(ImageModified));
        // A cleared background turns white and keeps its start placement, while a cleared upper
        // layer turns transparent and loses both placements.
        if (background) {
          QCOMPARE(layer->getPlacement(StartMatrix), before.start);
        } else {
          QVERIFY(layer->getPlacement(StartMatrix).isIdentity());
          QVERIFY(layer->getPlacement(EndMatrix).isIdentity());
        }
      });
  checkUndoRedo(layer, before, after);
  QCOMPARE(at(onCanvas(layer), 12, 10), background ? QColor(Qt::white) : QColor(Qt::transparent));
}

void TestSketchCommands::clearSketch()
{
  // Keeps the pointers so that the undo can be checked to put back the same layer objects in the
  // same order, not copies.
  QList<Layer *> upper;
  for (int i = 0; i < 3; ++i) {
    upper << drawnLayer(Placement(i, 0, 15, 12, 1, 1, 0));
    sketch()->addLayer(upper.last());
  }
  // The clear moves the selection from 2 to 0, and the undo below leaves it at 0: the former index
  // is not restored.
  sketch()->setCurrentLayerIndex(2);
  Layer *background = sketch()->getLayer(0);
  const QImage oldPixels = background->getImage().copy();

  QSignalSpy layerChanged(sketch(), &Sketch::layerChanged);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Clear Sketch"),
      [&] {
        ::clearSketch(panel());
        QCOMPARE(layerChanged.count(), 1);
      },
      [&] {
        QCOMPARE(sketch()->getLayerCount(), 1);
        QCOMPARE(sketch()->getCurrentLayerIndex(), 0);
        QCOMPARE(background->getImage(), ModelCheck::filledImage(canvas, Qt::white));
        QCOMPARE(background->imageState, int(ImageModified));
        QVERIFY(sketch()->getCamera());
      });

  m_stack.undo();
  QCOMPARE(sketch()->getLayerCount(), 4);
  for (int i = 0; i < 3; ++i)
    QCOMPARE(sketch()->getLayer(i + 1), upper.at(i));
  QCOMPARE(background->getImage(), oldPixels);
  QCOMPARE(sketch()->getCurrentLayerIndex(), 0);
  // Picture names follow layer indices: every layer is written again.
  for (int i = 0; i < 4; ++i)
    QCOMPARE(sketch()->getLayer(i)->imageState, int(ImageModified));

  m_stack.redo();
  QCOMPARE(sketch()->getLayerCount(), 1);
  QCOMPARE(background->getImage(), ModelCheck::filledImage(canvas, Qt::white));
}

void TestSketchCommands::clearSketchNote()
{
  panel()->createSketchNote();
  Sketch *note = panel()->getSketchNote();
  Layer *layer = note->getLayer(0);
  layer->setRaster(ModelCheck::filledImage(canvas, Qt::green));
  const LayerState before(layer);

  QSignalSpy modified(note, &Sketch::sketchModified);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Clear Sketch Note"),
      [&] {
        ::clearSketchNote(panel());
        QCOMPARE(modified.count(), 1);
      },
      [&] { QCOMPARE(layer->getImage(), ModelCheck::filledImage(canvas, Qt::white)); });
  // One signal for the clear, its undo and its redo each.
  QCOMPARE(modified.count(), 3);
  const LayerState after(layer);
  m_stack.undo();
  QVERIFY(LayerState(layer).samePixelsAndPlace(before));
  QCOMPARE(layer->imageState, int(ImageModified));
  m_stack.redo();
  QVERIFY(LayerState(layer).samePixelsAndPlace(after));
}

void TestSketchCommands::clearXSheetSketch()
{
  auto *page = new XSheetPage(m_scene);
  m_scene->addXSheetPage(page);
  // Gives the page's sketch its layer 0, which the next line needs; nothingToClear() leaves this
  // call out to get a page with nothing to clear.
  page->addBackground();
  Layer *layer = page->getSketch()->getLayer(0);
  // The drawing has its own size, not the canvas size, and clearing has to keep it. It also ends
  // up transparent, where a panel's layer 0 turns white.
  QImage drawing = ModelCheck::filledImage(QSize(365, 1300), Qt::transparent);
  QPainter(&drawing).fillRect(QRect(10, 10, 30, 30), Qt::black);
  layer->setRaster(drawing);
  layer->imageState = ImageLoaded;

  QSignalSpy modified(page->getSketch(), &Sketch::sketchModified);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Clear Sketch"), [&] { ::clearXSheetSketch(page); },
      [&] {
        QCOMPARE(layer->getImage(), ModelCheck::filledImage(QSize(365, 1300), Qt::transparent));
        QCOMPARE(layer->imageState, int(ImageModified));
      });
  m_stack.undo();
  QCOMPARE(layer->getImage(), drawing);
  QCOMPARE(layer->imageState, int(ImageModified));
  m_stack.redo();
  QCOMPARE(at(layer->getImage(), 20, 20), QColor(Qt::transparent));
  QVERIFY(modified.count() >= 3);
}

// Null arguments, a panel without a note and a page without a background must all return without
// pushing a step, so that the user never gets an undo entry that changes nothing.
void TestSketchCommands::nothingToClear()
{
  ::clearLayer(nullptr);
  ::clearSketch(nullptr);
  ::clearSketchNote(nullptr);
  ::clearSketchNote(panel());
  ::clearXSheetSketch(nullptr);
  auto *page = new XSheetPage(m_scene);
  m_scene->addXSheetPage(page);
  ::clearXSheetSketch(page);
  QCOMPARE(m_stack.count(), 0);
}

void TestSketchCommands::importImage_data()
{
  QTest::addColumn<bool>("background");
  QTest::addColumn<QSize>("size");
  // Canvas position of the picture's top-left corner when centred: half the difference in size, so
  // (40 - 20) / 2 = 10 and (30 - 14) / 2 = 8.
  QTest::addColumn<QPoint>("origin");

  QTest::newRow("canvas-sized into the background") << true << canvas << QPoint(0, 0);
  QTest::newRow("canvas-sized into a layer") << false << canvas << QPoint(0, 0);
  QTest::newRow("smaller, centred") << false << QSize(20, 14) << QPoint(10, 8);
  QTest::newRow("smaller into the background") << true << QSize(20, 14) << QPoint(10, 8);
  // Half of 40 - 41 is -0.5 and rounds down to -1, where C++ integer division would give 0. The
  // picture's first column, with the yellow pixel, then falls off the canvas.
  QTest::newRow("one wider than the canvas") << false << QSize(41, 30) << QPoint(-1, 0);
  QTest::newRow("odd difference") << false << QSize(37, 25) << QPoint(1, 2);
}

void TestSketchCommands::importImage()
{
  QFETCH(bool, background);
  QFETCH(QSize, size);
  QFETCH(QPoint, origin);

  sketch()->addLayer(drawnLayer(Placement()));
  sketch()->setCurrentLayerIndex(background ? 0 : 1);
  Layer *layer = sketch()->getCurrentLayer();
  const QImage earlier = onCanvas(layer);
  const LayerState before(layer);

  // A green picture whose left half is transparent, with a yellow pixel at its top-left corner.
  QImage picture = ModelCheck::filledImage(size, Qt::transparent);
  {
    QPainter painter(&picture);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::green);
    painter.fillRect(QRect(0, 0, 1, 1), Qt::yellow);
  }
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Import Image"),
      [&] { pushUndo(new PanelCmd::UndoImportImage(sketch(), picture, storyBoard().getCanvasSize())); },
      [&] {
        QCOMPARE(layer->imageState, int(ImageModified));
        const QImage result = onCanvas(layer);
        for (int y = 0; y < canvas.height(); ++y)
          for (int x = 0; x < canvas.width(); ++x) {
            const QPoint inPicture = QPoint(x, y) - origin;
            // Outside the picture the earlier pixel stays. Inside, an opaque pixel replaces it,
            // and a transparent one leaves an upper layer as it was but turns the background
            // white. With the 20 by 14 picture on an upper layer, green covers x 20 to 29, the red
            // at x 10 to 19 stays visible, and only its corner (10, 8) turns yellow.
            QColor expected = at(earlier, x, y);
            if (QRect(QPoint(0, 0), size).contains(inPicture)) {
              const QColor painted = at(picture, inPicture.x(), inPicture.y());
              if (painted.alpha() == 255)
                expected = painted;
              else if (background)
                expected = Qt::white;
            }
            QVERIFY2(at(result, x, y) == expected,
                     qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(at(result, x, y).name(QColor::HexArgb), expected.name(QColor::HexArgb))));
          }
      });
  checkUndoRedo(layer, before, LayerState(layer));
}

QTEST_MAIN(TestSketchCommands)
#include "tst_sketchcommands.moc"
