/*
 * Drives the raster selection through outlining, lifting, transforming, confirming, copying and
 * deleting, and compares the layer's pixels between the stages. Lifting clears the outlined pixels
 * from the layer and lets them float; a transform then affects the floating pixels until
 * confirming paints them back. Outlining, lifting, confirming and pasting are undo steps, while
 * setting a transform is not. One undo stack and one selection serve the whole run, so init builds
 * a new storyboard for each case and cleanup empties the shared state in a set order.
 */
#include "appselections.h"
#include "fakemainwindow.h"
#include "modelcheck.h"
#include "layer.h"
#include "panel.h"
#include "panelhandle.h"
#include "pixmapselection.h"
#include "scene.h"
#include "sketch.h"
#include "storyboard.h"
#include "storyboardclipboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "undoroundtrip.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QUndoStack>
#include <QWidget>

#include <cmath>

namespace
{
// The colour formulas in pattern rely on this size: 59 * 4 = 236 and 39 * 6 = 234 stay within 255.
const QSize canvas(60, 40);

// A QRectF made from a QRect spans whole pixels: QRect(10, 10, 20, 10) gets side edges at 10 and
// 30, so columns 10 to 29 are inside.
QPainterPath rectPath(const QRect &rect)
{
  QPainterPath path;
  path.addRect(QRectF(rect));
  return path;
}

// Every pixel its own colour, some of them translucent, so that a pixel put back in the wrong place or blended
// twice shows.
QImage pattern(bool opaque)
{
  QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      // Translucent alpha runs from 60 to 255, such as 60 + 7 + 6 = 73 at (1, 2). It never reaches
      // 0, so a cleared pixel can't pass for an untouched one.
      const int alpha = opaque ? 255 : 60 + (x * 7 + y * 3) % 196;
      image.setPixelColor(x, y, QColor(x * 4, y * 6, (x + y) % 256, alpha));
    }
  }
  return image;
}

// Brings a layer to a form in which two states can be compared: canvas size, so that coordinates
// mean the same place, and one pixel format. It expands the layer itself, so anything about
// cropping has to be checked before this call.
QImage pixelsOf(Layer *layer)
{
  layer->expandToCanvas();
  return layer->getImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
}

// The raster selection on a panel drawing shown in the active main window: outlines, floating pixels, their
// transform and confirmation, copy, paste and delete, each undone and redone pixel for pixel.
class TestPixmapSelection : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();
  void outlinesSetTheCentre();
  void deleteOverlappingOutlinesAndUndo_data();
  void deleteOverlappingOutlinesAndUndo();
  void confirmTurnedByRightAngleAndUndo();
  void copyPasteAndConfirmLandInPlace_data();
  void copyPasteAndConfirmLandInPlace();
  void transformOnCroppedLayerLandsWhereSeen();
  void degenerateTransformsLeaveSelectionUnchanged_data();
  void degenerateTransformsLeaveSelectionUnchanged();
  void pasteWhileFloatingDoesNothing();
  void cutWithoutOutlinesIsOneEmptyStep();
  void deleteFloatingSelectionAndUndo();

private:
  Sketch *sketch(int panel) const { return m_panels[panel]->getSketch(); }
  StoryBoard &storyBoard() const { return *TApp::instance()->getStoryBoardHandle()->getStoryBoard(); }
  Layer *upper(int panel) const { return sketch(panel)->getLayer(1); }

  QUndoStack m_stack;
  QWidget m_window;
  FakeMainWindow m_mainWindow;
  // Point into the storyboard of the running case and are refilled by init.
  Halvern::Panel *m_panels[2] = {nullptr, nullptr};
  AppPixmapSelection m_selection;
};

void TestPixmapSelection::initTestCase()
{
  m_mainWindow.widget = &m_window;
  TApp::instance()->setMainWindow(&m_mainWindow);
  m_window.show();
  QApplication::setActiveWindow(&m_window);
  // Activation arrives through the event loop, so it has to be waited for. If it fails here, Qt
  // Test runs none of the tests.
  QVERIFY(QTest::qWaitForWindowActive(&m_window));
  QVERIFY(TApp::instance()->isMainWindowActive());
}

void TestPixmapSelection::cleanupTestCase()
{
  // The main window is a member of this test object, so the application must not keep a pointer to
  // it past the run.
  TApp::instance()->setMainWindow(nullptr);
}

void TestPixmapSelection::init()
{
  TApp *app = TApp::instance();
  app->setUndoStack(&m_stack);
  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(canvas);
  app->getStoryBoardHandle()->setStoryBoard(storyBoard);
  // Two panels, so that a copy taken on one can be pasted on the other. Each has an opaque
  // background and a translucent layer above it, which is made the current one.
  for (int i = 0; i < 2; ++i) {
    auto *scene = new Halvern::Scene(false);
    storyBoard->addScene(scene);
    m_panels[i] = scene->getPanel(0);
    sketch(i)->getLayer(0)->setRaster(pattern(true));
    auto *layer = new Layer(pattern(false), Placement(), false);
    sketch(i)->addLayer(layer);
    sketch(i)->setCurrentLayerIndex(1);
  }
  storyBoard->renumberScenes();
  storyBoard->rebuildPanelIndex();
  app->getPanelHandle()->setPanel(m_panels[0]);
  m_selection.makeCurrent();
}

void TestPixmapSelection::cleanup()
{
  // The order matters: the selection is dropped while its layer still exists, and the steps are
  // cleared before the storyboard they act on is taken away. Steps left on the stack would also
  // spoil the counts in the next case.
  m_selection.selectNone(false);
  m_stack.clear();
  StoryBoardClipboard::instance()->setData(nullptr, "", false);
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
  TApp::instance()->setUndoStack(nullptr);
}

void TestPixmapSelection::outlinesSetTheCentre()
{
  // A QRect made from two corners includes both, so this one is 11 pixels wide. The centre is the
  // integer one, (10 + 20) / 2 = 15, not 15.5.
  m_selection.addPath(rectPath(QRect(QPoint(10, 10), QPoint(20, 30))));
  QCOMPARE(m_selection.getCentre(), QPointF(15, 20));
  m_selection.addPath(rectPath(QRect(QPoint(30, 10), QPoint(40, 30))));
  // The centre follows the box around both outlines: (10 + 40) / 2 = 25.
  QCOMPARE(m_selection.getCentre(), QPointF(25, 20));
  QCOMPARE(m_selection.getBoundingRect(), QRect(QPoint(10, 10), QPoint(40, 30)));
  QCOMPARE(m_stack.count(), 2);

  m_stack.undo();
  QCOMPARE(m_selection.getPaths().size(), 1);
  QCOMPARE(m_selection.getCentre(), QPointF(15, 20));
  m_stack.redo();
  QCOMPARE(m_selection.getPaths().size(), 2);
  QCOMPARE(m_selection.getCentre(), QPointF(25, 20));
}

void TestPixmapSelection::deleteOverlappingOutlinesAndUndo_data()
{
  QTest::addColumn<int>("layerIndex");
  QTest::addColumn<QColor>("cleared");
  // The background has no layer beneath it and is refilled with white, while an upper layer is
  // cleared so that the ones below show.
  QTest::newRow("background") << 0 << QColor(Qt::white);
  QTest::newRow("upper layer") << 1 << QColor(Qt::transparent);
}

void TestPixmapSelection::deleteOverlappingOutlinesAndUndo()
{
  QFETCH(int, layerIndex);
  QFETCH(QColor, cleared);
  sketch(0)->setCurrentLayerIndex(layerIndex);
  Layer *layer = sketch(0)->getLayer(layerIndex);
  const QImage before = pixelsOf(layer);

  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(18, 8, 24, 20));
  m_selection.addPath(rectPath(QRect(10, 10, 20, 15)));
  m_selection.addPath(ellipse);
  m_selection.deleteSelection();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Delete Selection"));
  QVERIFY(m_selection.isEmpty());
  QCOMPARE(int(layer->imageState), int(ImageModified));

  const QImage deleted = pixelsOf(layer);
  // The first point lies in the rectangle alone, the second in the ellipse alone and the third in
  // both. The overlap would survive if the outlines were joined in one path with the default
  // odd-even fill of QPainterPath.
  QCOMPARE(deleted.pixelColor(12, 12), cleared);
  QCOMPARE(deleted.pixelColor(35, 18), cleared);
  QCOMPARE(deleted.pixelColor(25, 20), cleared);
  QCOMPARE(deleted.pixelColor(5, 5), before.pixelColor(5, 5));
  QCOMPARE(deleted.pixelColor(50, 35), before.pixelColor(50, 35));

  m_stack.undo();
  QCOMPARE(pixelsOf(layer), before);
  m_stack.redo();
  QCOMPARE(pixelsOf(layer), deleted);
}

void TestPixmapSelection::confirmTurnedByRightAngleAndUndo()
{
  Layer *layer = upper(0);
  const QImage original = pixelsOf(layer);
  m_selection.addPath(rectPath(QRect(10, 10, 20, 10)));
  m_selection.makeFloating();
  QVERIFY(m_selection.isFloating());
  QCOMPARE(m_stack.undoText(), QStringLiteral("Selection"));
  const QImage lifted = pixelsOf(layer);
  QCOMPARE(lifted.pixelColor(15, 15).alpha(), 0);

  // A quarter turn about the selection's centre.
  const QPointF c(20, 15);
  // QTransform applies the step added last first: the centre is shifted to the origin, the turn is
  // made, and the centre is shifted back.
  m_selection.setTransform(QTransform().translate(c.x(), c.y()).rotate(90).translate(-c.x(), -c.y()));
  bool stillFloating = true;
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Confirm Transform"),
      [&] {
        m_selection.confirmFloating();
        stillFloating = m_selection.isFloating();
      },
      [&] {
        // The pixel at (x, y) of the lifted area now lies at the turned place: (c.x - (y - c.y) - 1,
        // c.y + (x - c.x)). These land where the lift left the layer clear.
        const QImage now = pixelsOf(layer);
        // For example, (15, 10) goes to (20 + 5 - 1, 15 - 5) = (24, 10). The -1 is needed because
        // the turn makes a pixel's lower edge its left edge. The three targets lie inside the
        // cleared area, so no blending changes the colours.
        for (const QPoint source : {QPoint(15, 10), QPoint(24, 19), QPoint(20, 14)}) {
          const QPoint target(int(c.x() - (source.y() - c.y()) - 1), int(c.y() + (source.x() - c.x())));
          QCOMPARE(now.pixelColor(target), original.pixelColor(source));
        }
      });
  QVERIFY(!stillFloating);
  const QImage confirmed = pixelsOf(layer);

  m_stack.undo();
  QVERIFY(m_selection.isFloating());
  QCOMPARE(pixelsOf(layer), lifted);
  m_stack.redo();
  QCOMPARE(pixelsOf(layer), confirmed);
  // Two undos, one for the confirmation and one for the lift, reach the original pixels because
  // setTransform pushed no step.
  m_stack.undo();
  m_stack.undo();
  QCOMPARE(pixelsOf(layer), original);
}

void TestPixmapSelection::copyPasteAndConfirmLandInPlace_data()
{
  QTest::addColumn<bool>("floating");
  QTest::addColumn<QTransform>("transform");
  QTest::newRow("outlined") << false << QTransform();
  QTest::newRow("floating, moved") << true << QTransform::fromTranslate(7, 4);
}

void TestPixmapSelection::copyPasteAndConfirmLandInPlace()
{
  QFETCH(bool, floating);
  QFETCH(QTransform, transform);
  const QImage source = pixelsOf(upper(0));
  const QRect area(12, 6, 15, 9);
  m_selection.addPath(rectPath(area));
  if (floating) {
    m_selection.makeFloating();
    m_selection.setTransform(transform);
  }
  const int steps = m_stack.count();
  // Copying reads the selection without pushing a step, and takes the transform of floating pixels
  // along.
  m_selection.copySelection();
  QCOMPARE(m_stack.count(), steps);
  if (floating)
    m_selection.confirmFloating();
  m_selection.selectNone(false);

  // Onto the other panel's cleared upper layer.
  TApp::instance()->getPanelHandle()->setPanel(m_panels[1]);
  // On a clear layer the pasted pixels keep their own translucent colours, so they can be compared
  // with the source directly.
  upper(1)->setRaster(ModelCheck::filledImage(canvas, Qt::transparent));
  m_selection.pasteSelection();
  QCOMPARE(m_stack.undoText(), QStringLiteral("Paste Selection"));
  QVERIFY(m_selection.isFloating());
  QCOMPARE(m_selection.getLayer(), upper(1));
  // The copied transform becomes that of the pasted selection, so the pixels float where they were
  // seen when copied.
  QCOMPARE(m_selection.getTransform(), transform);
  m_selection.confirmFloating();

  const QImage pasted = pixelsOf(upper(1));
  const QRect landed = transform.mapRect(area);
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const QPoint p(x, y);
      // Maps a target pixel back to its source: (19, 10) less the move of (7, 4) is (12, 6).
      // Outside the landed area the layer has to stay clear.
      const QColor expected = landed.contains(p) ? source.pixelColor(transform.inverted().map(p)) : Qt::transparent;
      QCOMPARE(pasted.pixelColor(p), expected);
    }
  }
}

void TestPixmapSelection::transformOnCroppedLayerLandsWhereSeen()
{
  // An upper layer holding one small square, kept cropped to it as layers are between edits.
  QImage picture = ModelCheck::filledImage(canvas, Qt::transparent);
  // The temporary painter ends with this statement, before the image is handed to the layer.
  QPainter(&picture).fillRect(QRect(30, 20, 4, 3), Qt::red);
  Layer *layer = upper(0);
  layer->setRaster(picture);
  layer->isFullCanvas = true;
  layer->cropToBBox();
  QVERIFY(!layer->isFullCanvas);
  QCOMPARE(layer->bbox, QRect(30, 20, 4, 3));

  m_selection.addPath(rectPath(QRect(28, 18, 8, 7)));
  m_selection.makeFloating();
  m_selection.setTransform(QTransform::fromTranslate(-20, 10));
  m_selection.confirmFloating();

  // Checked before the call to pixelsOf below, which would expand the layer: confirming has to
  // leave it cropped.
  QVERIFY(!layer->isFullCanvas);
  const QImage shown = sketch(0)->render(false, false, Qt::white, 1.0, false);
  // The square's corners (30, 20) and (33, 22), moved by (-20, 10), are (10, 30) and (13, 32).
  // Mixing up positions in the cropped image with canvas positions would put them elsewhere.
  QCOMPARE(shown.pixelColor(10, 30), QColor(Qt::red));
  QCOMPARE(shown.pixelColor(13, 32), QColor(Qt::red));
  QCOMPARE(shown.pixelColor(31, 21), pattern(true).pixelColor(31, 21));
  QCOMPARE(pixelsOf(layer).pixelColor(31, 21).alpha(), 0);
}

void TestPixmapSelection::degenerateTransformsLeaveSelectionUnchanged_data()
{
  QTest::addColumn<QTransform>("matrix");
  // A zero scale squeezes the pixels to no area and can't be inverted.
  QTest::newRow("zero width") << QTransform::fromScale(0, 1);
  QTest::newRow("zero height") << QTransform::fromScale(1, 0);
  // The angle between two drag points taken from a sine a little above 1.
  QTest::newRow("arc-sine out of range") << QTransform().rotate(std::asin(1.0000001) * 180 / M_PI);
  // A translation has determinant 1, so testing the determinant for zero would not be enough to
  // refuse this matrix.
  QTest::newRow("infinite") << QTransform::fromTranslate(qInf(), 0);
}

void TestPixmapSelection::degenerateTransformsLeaveSelectionUnchanged()
{
  QFETCH(QTransform, matrix);
  const QImage original = pixelsOf(upper(0));
  m_selection.addPath(rectPath(QRect(10, 10, 10, 10)));
  m_selection.makeFloating();
  const QTransform moved = QTransform::fromTranslate(5, 5);
  QVERIFY(m_selection.setTransform(moved));

  // Both ways to change the transform refuse the matrix with false and keep the last good one, so
  // the pixels can still be confirmed.
  QVERIFY(!m_selection.multiplyTransform(matrix));
  QCOMPARE(m_selection.getTransform(), moved);
  QVERIFY(!m_selection.setTransform(matrix));
  QCOMPARE(m_selection.getTransform(), moved);

  m_selection.confirmFloating();
  const QImage confirmed = pixelsOf(upper(0));
  // Moved by 5, (10, 10) lands on (15, 15) and (14, 14) on (19, 19). Both targets lie in the
  // lifted area, columns and rows 10 to 19, where no old pixel blends in.
  QCOMPARE(confirmed.pixelColor(15, 15), original.pixelColor(10, 10));
  QCOMPARE(confirmed.pixelColor(19, 19), original.pixelColor(14, 14));
}

void TestPixmapSelection::pasteWhileFloatingDoesNothing()
{
  m_selection.addPath(rectPath(QRect(10, 10, 5, 5)));
  m_selection.copySelection();
  m_selection.makeFloating();
  const int steps = m_stack.count();
  const QImage floatingBefore = m_selection.getFloatingPixmap();
  m_selection.addPath(rectPath(QRect(40, 20, 5, 5)));
  const int outlines = m_selection.getPaths().size();
  m_selection.pasteSelection();
  // The one extra step is the outline added while floating; the paste adds none.
  QCOMPARE(m_stack.count(), steps + 1);
  QCOMPARE(m_selection.getPaths().size(), outlines);
  QCOMPARE(m_selection.getFloatingPixmap(), floatingBefore);
}

void TestPixmapSelection::cutWithoutOutlinesIsOneEmptyStep()
{
  const QImage before = pixelsOf(upper(0));
  // With nothing selected, the cut still goes on the stack as a step that changes no pixel.
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Cut Selection"), [&] { m_selection.cutSelection(); },
      [&] { QCOMPARE(pixelsOf(upper(0)), before); });
  QCOMPARE(m_stack.count(), 1);
}

void TestPixmapSelection::deleteFloatingSelectionAndUndo()
{
  const QImage original = pixelsOf(upper(0));
  m_selection.addPath(rectPath(QRect(10, 10, 10, 10)));
  m_selection.makeFloating();
  m_selection.setTransform(QTransform::fromTranslate(3, 0));
  const QImage lifted = pixelsOf(upper(0));
  bool emptied = false;
  QTransform copiedTransform;
  // The layer looks the same before and after this cut, because lifting had already cleared the
  // area. What goes is the floating selection.
  VERIFY_ROUND_TRIP(
      m_stack, storyBoard(), QStringLiteral("Cut Selection"),
      [&] {
        m_selection.cutSelection();
        emptied = m_selection.isEmpty();
        // Read inside the edit, straight after the cut, to show that the floating pixels were
        // copied along with their transform before they were dropped.
        auto *copied = StoryBoardClipboard::instance()->getDataAs<PixmapData>();
        QVERIFY(copied);
        copiedTransform = copied->getTransform();
      },
      [&] { QCOMPARE(pixelsOf(upper(0)), lifted); });
  QVERIFY(emptied);
  QCOMPARE(copiedTransform, QTransform::fromTranslate(3, 0));

  // Copying and deleting make one step, so one undo brings back the floating pixels with their
  // transform. Confirming then paints (10, 10) at (13, 10), inside the lifted area.
  m_stack.undo();
  QVERIFY(m_selection.isFloating());
  QCOMPARE(m_selection.getTransform(), QTransform::fromTranslate(3, 0));
  m_selection.confirmFloating();
  QCOMPARE(pixelsOf(upper(0)).pixelColor(13, 10), original.pixelColor(10, 10));
}

QTEST_MAIN(TestPixmapSelection)
#include "tst_pixmapselection.moc"
