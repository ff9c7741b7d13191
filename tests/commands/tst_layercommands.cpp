/*
 * Runs the commands that edit a sketch's layers and view through do, undo and redo on an 80 by 60
 * canvas, then checks layer order, current index, placements and rendered pixels. init builds a
 * fresh storyboard and gives m_stack to TApp, so the commands push onto the very stack the tests
 * inspect. A round-trip case passes its edit and its checks as two lambdas to VERIFY_ROUND_TRIP,
 * which ends with the edit done; an undo after it therefore leads back to the prepared state.
 * cleanup empties the stack before it takes the storyboard away.
 */
#include "layer.h"
#include "layercommands.h"
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "timagecache.h"
#include "undoroundtrip.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtMath>
#include <QTest>
#include <QUndoStack>

// The layer-list commands on a panel whose sketch holds the background and three named layers.
class TestLayerCommands : public QObject
{
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void addBlankLayer();
  void addLayerFromPicture();
  void addedBlankLayerHoldsNoPixels();
  void moveLayerAndUndo();
  void backgroundNeverMoves_data();
  void backgroundNeverMoves();
  void renameLayerAndUndo();
  void deleteLayerAndUndo();
  void deleteBackgroundDoesNothing();
  void layerListEditsMarkEveryLayer_data();
  void layerListEditsMarkEveryLayer();
  void mergeLayers();
  void mergeAnimatedLayerAtItsShownPlacement();
  void resetLayerRotationOfShownPlacement();
  void resetAndReverseLayerAnimation();
  void resetCanvasRotationKeepsZoom_data();
  void resetCanvasRotationKeepsZoom();

private:
  // Goes through m_panel at each call, so it can be used only after init has set the panel.
  Sketch *sketch() const { return m_panel->getSketch(); }
  // Needs the storyboard that init installs; cleanup puts null back into the handle.
  StoryBoard &storyBoard() const { return *TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  QString names() const;

  // Belongs to the test object, which serves all test functions in turn, so steps left by one test
  // would show up in the counts of the next.
  QUndoStack m_stack;
  Halvern::Panel *m_panel = nullptr;
};

// Joins the names from index 0 upwards, so one string shows both order and count: the prepared
// sketch reads "BG,a,b,c", with the background at index 0.
QString TestLayerCommands::names() const
{
  QStringList list;
  for (int i = 0; i < sketch()->getLayerCount(); ++i)
    list << sketch()->getLayer(i)->getName();
  return list.join(QLatin1Char(','));
}

void TestLayerCommands::init()
{
  TApp::instance()->setUndoStack(&m_stack);
  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(80, 60));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(storyBoard);
  // A scene made with false already has a first panel, and that panel's sketch has its background
  // layer. The layers a, b and c then land at indices 1 to 3.
  auto *scene = new Halvern::Scene(false);
  storyBoard->addScene(scene);
  // The scene was added directly and not by a command, so scene numbers and the panel index are
  // brought up to date here.
  storyBoard->renumberScenes();
  storyBoard->rebuildPanelIndex();
  m_panel = scene->getPanel(0);
  for (const char *name : {"a", "b", "c"}) {
    auto *layer = new Layer(false);
    layer->name = QString::fromLatin1(name);
    sketch()->addLayer(layer);
  }
  // Starting from the loaded state means that a layer found as ImageModified later was marked by
  // the command under test.
  sketch()->setLayersImageState(ImageLoaded);
  // Makes layer b current. The rotation and animation commands take no layer index and work on
  // this one.
  sketch()->setCurrentLayerIndex(2);
}

void TestLayerCommands::cleanup()
{
  // Steps can still hold layers that were taken out of the sketch, so they are destroyed while the
  // storyboard they refer to is there.
  m_stack.clear();
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TApp::instance()->setUndoStack(nullptr);
}

void TestLayerCommands::addBlankLayer()
{
  // Filled by the first run of the checks. Later runs compare against it, so redo has to bring
  // back the same layer object and not an equal new one.
  Layer *added = nullptr;
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Add Layer"), [&] { addLayer(m_panel, QStringLiteral("Layer"), QImage()); },
      [&] {
        QCOMPARE(names(), QStringLiteral("BG,a,b,c,Layer"));
        QCOMPARE(sketch()->getCurrentLayerIndex(), 4);
        if (!added)
          added = sketch()->getLayer(4);
        QCOMPARE(sketch()->getLayer(4), added);
        QVERIFY(!added->isBackground);
        QCOMPARE(int(added->imageState), int(ImageModified));
        const QImage pixels = added->getImage();
        // A null QImage asks for a blank layer, which still reports the full canvas size and is
        // transparent in the middle.
        QCOMPARE(pixels.size(), QSize(80, 60));
        QCOMPARE(pixels.pixelColor(40, 30).alpha(), 0);
      });
  m_stack.undo();
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
  QCOMPARE(sketch()->getCurrentLayerIndex(), 2);
}

void TestLayerCommands::addLayerFromPicture()
{
  QImage picture(80, 60, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  // The temporary painter is destroyed at the end of this statement, so painting is finished
  // before the picture is handed to addLayer.
  QPainter(&picture).fillRect(QRect(10, 20, 30, 15), Qt::red);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Add Layer"),
      [&] { addLayer(m_panel, QStringLiteral("Imported"), picture); },
      [&] {
        Layer *added = sketch()->getLayer(4);
        QCOMPARE(added->getName(), QStringLiteral("Imported"));
        // Kept at what it shows, and drawn where the picture had it.
        QCOMPARE(added->bbox, QRect(10, 20, 30, 15));
        const QImage shown = sketch()->render(false, false, Qt::white, 1.0, false);
        QCOMPARE(shown.pixelColor(25, 27), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::white));
      });
}

// A blank layer added, taken back and added again holds no pixels until something is drawn on it: none of the
// steps makes a canvas-sized picture for it.
void TestLayerCommands::addedBlankLayerHoldsNoPixels()
{
  // Taken before the layer exists, so a canvas picture made by any of the steps below would show
  // as extra bytes.
  const qint64 usedBefore = TImageCache::instance()->getUsedBytes();
  addLayer(m_panel, QStringLiteral("Layer"), QImage());
  Layer *added = sketch()->getLayer(4);
  QVERIFY(added->isUndrawn());
  // The second round undoes a layer that came back by redo, not by the first add. The pointer is
  // read while the layer is out of the sketch, so the step has to keep it alive.
  for (int round = 0; round < 2; ++round) {
    m_stack.undo();
    QCOMPARE(sketch()->getLayerCount(), 4);
    QVERIFY(added->isUndrawn());
    QVERIFY(!TImageCache::instance()->isCached(added->cacheId));
    QCOMPARE(TImageCache::instance()->getUsedBytes(), usedBefore);
    m_stack.redo();
    QCOMPARE(sketch()->getLayer(4), added);
    QVERIFY(added->isUndrawn());
    QCOMPARE(TImageCache::instance()->getUsedBytes(), usedBefore);
  }
  // The size is known although the layer was still undrawn at the last check.
  QCOMPARE(added->getImageSize(), QSize(80, 60));
}

void TestLayerCommands::moveLayerAndUndo()
{
  // Layer c goes from index 3 to 1, which pushes a and b up by one. The current index goes from 2
  // to 1: it follows the moved layer and does not stay with b, which is now at 3.
  Layer *c = sketch()->getLayer(3);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Move Layer"), [&] { moveLayer(m_panel, 3, 1); },
      [&] {
        QCOMPARE(names(), QStringLiteral("BG,c,a,b"));
        QCOMPARE(sketch()->getCurrentLayerIndex(), 1);
        // The pictures are named after their indices, so every one is written again.
        for (int i = 0; i < sketch()->getLayerCount(); ++i)
          QCOMPARE(int(sketch()->getLayer(i)->imageState), int(ImageModified));
      });
  m_stack.undo();
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
  QCOMPARE(sketch()->getLayer(3), c);
  QCOMPARE(sketch()->getCurrentLayerIndex(), 2);
}

void TestLayerCommands::backgroundNeverMoves_data()
{
  // Four layers have the indices 0 to 3, so a target of 4 lies one past the top. The last row is a
  // valid index that leads nowhere.
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::newRow("background up") << 0 << 2;
  QTest::newRow("onto the background") << 2 << 0;
  QTest::newRow("past the top") << 1 << 4;
  QTest::newRow("in place") << 2 << 2;
}

void TestLayerCommands::backgroundNeverMoves()
{
  QFETCH(int, from);
  QFETCH(int, to);
  // A refused move must leave no step behind, or the user would have to undo something that
  // changed nothing.
  VERIFY_NO_CHANGE(m_stack, storyBoard(), [&] { moveLayer(m_panel, from, to); });
  QCOMPARE(m_stack.count(), 0);
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
}

void TestLayerCommands::renameLayerAndUndo()
{
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Rename Layer"), [&] { renameLayer(m_panel, 1, QStringLiteral("ink")); },
      [&] { QCOMPARE(names(), QStringLiteral("BG,ink,b,c")); });
  m_stack.undo();
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
  // Index 7 is outside the four layers, and the second call has no panel; both have to be ignored.
  VERIFY_NO_CHANGE(m_stack, storyBoard(), [&] {
    renameLayer(m_panel, 7, QStringLiteral("none"));
    renameLayer(nullptr, 1, QStringLiteral("none"));
  });
  // QUndoStack counts undone steps too, so the rename taken back above is still the one entry.
  QCOMPARE(m_stack.count(), 1);
}

void TestLayerCommands::deleteLayerAndUndo()
{
  // The current layer lies below the deleted one, so its index stays 1 through delete and undo.
  sketch()->setCurrentLayerIndex(1);
  Layer *b = sketch()->getLayer(2);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Delete Layer"), [&] { deleteLayer(m_panel, 2); },
      [&] {
        QCOMPARE(names(), QStringLiteral("BG,a,c"));
        QCOMPARE(sketch()->getCurrentLayerIndex(), 1);
      });
  m_stack.undo();
  QCOMPARE(sketch()->getLayer(2), b);
  QCOMPARE(sketch()->getCurrentLayerIndex(), 1);
}

void TestLayerCommands::deleteBackgroundDoesNothing()
{
  deleteLayer(m_panel, 0);
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
  // init leaves the stack empty, so this undo has nothing to take back unless the delete pushed a
  // step.
  m_stack.undo();
  QCOMPARE(names(), QStringLiteral("BG,a,b,c"));
}

// Picture files are named after layer indices: after an edit of the layer list, its undo and its redo every
// layer of the sketch is written anew at the next save, with its pixels kept in memory.
void TestLayerCommands::layerListEditsMarkEveryLayer_data()
{
  QTest::addColumn<int>("edit");
  QTest::newRow("delete") << 0;
  QTest::newRow("move") << 1;
  QTest::newRow("merge") << 2;
}

void TestLayerCommands::layerListEditsMarkEveryLayer()
{
  QFETCH(int, edit);
  // Collected before the edit, so the list also covers the layers that the edit takes out of the
  // sketch. Those must be marked as well and must stay alive in the step.
  QList<Layer *> layers;
  for (int i = 0; i < sketch()->getLayerCount(); ++i)
    layers << sketch()->getLayer(i);
  auto markAll = [&](int state) {
    for (Layer *layer : std::as_const(layers))
      layer->imageState = state;
  };
  auto allModified = [&] {
    for (Layer *layer : std::as_const(layers))
      if (layer->imageState != ImageModified)
        return false;
    return true;
  };
  markAll(ImageLoaded);
  // The merge is called as ::mergeLayers because the test slot of the same name hides the free
  // function inside this class.
  if (edit == 0)
    deleteLayer(m_panel, 2);
  else if (edit == 1)
    moveLayer(m_panel, 1, 3);
  else
    ::mergeLayers(m_panel, {1, 3}, storyBoard().getCanvasSize());
  QVERIFY(allModified());
  // Without this reset the marks left by the edit would let the check after undo pass by
  // themselves; the same holds before redo.
  markAll(ImageLoaded);
  m_stack.undo();
  QVERIFY(allModified());
  markAll(ImageLoaded);
  m_stack.redo();
  QVERIFY(allModified());
}

void TestLayerCommands::mergeLayers()
{
  // Layers 1, 2 and 4 hold a red, a green and a blue square; layer 2 is hidden and layer 4 placed 5 right.
  addLayer(m_panel, QStringLiteral("d"), QImage());
  // Adding layer d was preparation. Dropping its step leaves the merge as the only one on the
  // stack.
  m_stack.clear();
  const QList<QPair<int, QColor>> squares = {{1, Qt::red}, {2, Qt::green}, {4, Qt::blue}};
  // Square k covers x from 10k to 10k + 7 and y from 10 to 17: red 0 to 7, green 10 to 17, blue 20
  // to 27.
  for (int k = 0; k < squares.size(); ++k) {
    QImage image = ModelCheck::filledImage(QSize(80, 60), Qt::transparent);
    QPainter(&image).fillRect(QRect(10 * k, 10, 8, 8), squares[k].second);
    Layer *layer = sketch()->getLayer(squares[k].first);
    layer->setRaster(image);
    // Declares the raster a full canvas picture before cropToBBox is called on it.
    layer->bbox = QRect(0, 0, 80, 60);
    layer->isFullCanvas = true;
    layer->cropToBBox();
    layer->EaseIn = 2;
    layer->StartOffset = 1;
  }
  sketch()->getLayer(2)->hidden = true;
  sketch()->getLayer(4)->setPlacement(Placement(5, 0, 0, 0, 1, 1, 0), StartMatrix);
  Layer *target = sketch()->getLayer(1);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Merge Layers"),
      [&] {
        ::mergeLayers(m_panel, {1, 2, 4}, storyBoard().getCanvasSize());
      },
      [&] {
        // The lowest merged layer stays as the same object and takes in the others; b and d leave
        // the list while c, which was not named, remains.
        QCOMPARE(names(), QStringLiteral("BG,a,c"));
        QCOMPARE(sketch()->getLayer(1), target);
        // Easing is dropped with the animation, but the start offset of the target is kept.
        QCOMPARE(target->EaseIn, 0);
        QCOMPARE(target->StartOffset, 1);
        QVERIFY(!target->isAnimated());
        QVERIFY(!target->hidden);
        const QImage shown = sketch()->render(false, false, Qt::white, 1.0, false);
        QCOMPARE(shown.pixelColor(2, 12), QColor(Qt::red));
        // Layer 2 was hidden, yet its green is part of the merged picture.
        QCOMPARE(shown.pixelColor(12, 12), QColor(Qt::green));
        // The shift by 5 is now in the pixels: blue covers x from 25 to 32, so 27 is blue while
        // 22, inside its unshifted place, is white.
        QCOMPARE(shown.pixelColor(27, 12), QColor(Qt::blue));
        QCOMPARE(shown.pixelColor(22, 12), QColor(Qt::white));
      });
}

void TestLayerCommands::mergeAnimatedLayerAtItsShownPlacement()
{
  Layer *a = sketch()->getLayer(1);
  QImage image = ModelCheck::filledImage(QSize(80, 60), Qt::transparent);
  QPainter(&image).fillRect(QRect(0, 0, 4, 4), Qt::red);
  a->setRaster(image);
  // Only the end placement is moved, which makes the layer animated, and the next line makes the
  // end the shown one. The 4 by 4 square thus appears at x 30 to 33 and y 20 to 23, and the merge
  // has to fix it there.
  a->setPlacement(Placement(30, 20, 0, 0, 1, 1, 0), EndMatrix);
  a->currentMatrixPos = EndMatrix;
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Merge Layers"),
      [&] {
        ::mergeLayers(m_panel, {1, 2}, storyBoard().getCanvasSize());
      },
      [&] {
        QVERIFY(!a->isAnimated());
        const QImage shown = sketch()->render(false, false, Qt::white, 1.0, false);
        QCOMPARE(shown.pixelColor(31, 21), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(1, 1), QColor(Qt::white));
      });
}

void TestLayerCommands::resetLayerRotationOfShownPlacement()
{
  Layer *layer = sketch()->getLayer(2);
  // The last argument is the angle and the two before it are the scale. The two placements differ
  // in both, so a reset of the wrong one would be noticed.
  layer->setPlacement(Placement(1, 2, 3, 4, 1, 1, 0.3), StartMatrix);
  layer->setPlacement(Placement(5, 6, 3, 4, 2, 2, 0.7), EndMatrix);
  layer->currentMatrixPos = EndMatrix;
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Reset Rotation"), [&] { resetLayerRotation(m_panel); },
      [&] {
        // Only the angle of the shown end placement goes to zero; its scale and the start
        // placement stay.
        QCOMPARE(layer->getPlacement(EndMatrix).angle, 0.0);
        QCOMPARE(layer->getPlacement(EndMatrix).scaleX, 2.0);
        QCOMPARE(layer->getPlacement(StartMatrix).angle, 0.3);
      });
}

void TestLayerCommands::resetAndReverseLayerAnimation()
{
  Layer *layer = sketch()->getLayer(2);
  // Reverse Animation of a layer that does not move does nothing.
  VERIFY_NO_CHANGE(m_stack, storyBoard(), [&] { flipLayerAnimation(m_panel); });
  const Placement start(1, 2, 3, 4, 1, 1, 0.3);
  const Placement end(5, 6, 3, 4, 2, 2, 0.7);
  layer->setPlacement(start, StartMatrix);
  layer->setPlacement(end, EndMatrix);
  // Four different values, so a swapped or lost one can be told apart.
  layer->StartOffset = 2;
  layer->EndOffset = 3;
  layer->EaseIn = 4;
  layer->EaseOut = 5;
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Reverse Animation"), [&] { flipLayerAnimation(m_panel); },
      [&] {
        // The two placements change places while the easing stays where it was.
        QCOMPARE(layer->getPlacement(StartMatrix), end);
        QCOMPARE(layer->getPlacement(EndMatrix), start);
        QCOMPARE(layer->EaseIn, 4);
      });
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Reset Animation"), [&] { resetLayerAnimation(m_panel); },
      [&] {
        QVERIFY(!layer->isAnimated());
        QCOMPARE(layer->StartOffset + layer->EndOffset + layer->EaseIn + layer->EaseOut, 0);
      });
  // Takes back only the reset. The reversal is still applied, so these values also show that it
  // left offsets and easing alone.
  m_stack.undo();
  QCOMPARE(layer->StartOffset, 2);
  QCOMPARE(layer->EndOffset, 3);
  QCOMPARE(layer->EaseIn, 4);
  QCOMPARE(layer->EaseOut, 5);
}

void TestLayerCommands::resetCanvasRotationKeepsZoom_data()
{
  QTest::addColumn<double>("degrees");
  QTest::addColumn<double>("zoom");
  QTest::newRow("30 degrees at zoom 2") << 30.0 << 2.0;
  QTest::newRow("no rotation") << 0.0 << 1.5;
}

void TestLayerCommands::resetCanvasRotationKeepsZoom()
{
  QFETCH(double, degrees);
  QFETCH(double, zoom);
  // QTransform applies the last call first: a point is scaled, then rotated, then moved by (7, 3).
  QTransform view;
  view.translate(7, 3);
  view.rotate(degrees);
  view.scale(zoom, zoom);
  sketch()->viewMatrix = view;
  // Integer division gives (39, 29) for the 80 by 60 canvas.
  const QPoint centre((80 - 1) / 2, (60 - 1) / 2);
  const QPoint shown = view.map(centre);
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Reset Canvas Rotation"),
      [&] { resetCanvasRotation(m_panel, storyBoard().getCanvasSize()); },
      [&] {
        const QTransform now = sketch()->viewMatrix;
        // With no rotation left the off-diagonal terms are zero and the diagonal is the plain
        // zoom. At 30 degrees and zoom 2, m11 starts near 1.73 and has to end at 2.
        QVERIFY(qAbs(now.m12()) < 1e-9 && qAbs(now.m21()) < 1e-9);
        QVERIFY(qAbs(now.m11() - zoom) < 1e-9 && qAbs(now.m22() - zoom) < 1e-9);
        // The canvas centre must stay put on screen. Mapping a QPoint rounds to whole pixels,
        // hence the tolerance: at zoom 1.5 the exact (65.5, 46.5) becomes (66, 47), about 0.71
        // away.
        QVERIFY(QLineF(now.map(QPointF(centre)), QPointF(shown)).length() < 1.0);
        // An unrotated view has to keep its whole matrix, including the translation.
        if (degrees == 0.0)
          QVERIFY(ModelCheck::nearMatrix(now, view));
      });
}

// The Q_OBJECT class is defined in a .cpp, so its moc file is included after it.
QTEST_MAIN(TestLayerCommands)
#include "tst_layercommands.moc"
