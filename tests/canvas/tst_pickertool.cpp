/*
 * Sends press, move and release events to a shown SketchArea and checks what the picker tool
 * leaves behind: the application's current colour, the undo stack and the main window's swatches.
 * The tool and the shared handles are set up once; each test then gets a new board, a new canvas
 * and black as its starting colour. The tests give points in sketch coordinates, which mouse()
 * maps to the window, so they do not depend on the zoom.
 */
#include "fakemainwindow.h"
#include "layer.h"
#include "panel.h"
#include "pickertool.h"
#include "scene.h"
#include "sketch.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QUndoStack>

// The picker on a canvas whose background holds a red and a blue square, driven with mouse events.
class TestPickerTool : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void pickIsOneUndoableStep_data();
  void pickIsOneUndoableStep();
  void dragTakesColourAtReleaseOnly();
  void pickingTheCurrentColourPushesNothing();
  void cameraFrameIsPicked();

private:
  QColor currentColor() const { return TApp::instance()->getCurrentColor(); }
  void mouse(QEvent::Type type, const QPointF &sketchPoint);

  // TApp is given the addresses of these two, so they are members that live through the whole run
  // and are only reset or emptied between tests.
  FakeMainWindow m_window;
  QUndoStack m_stack;
  SketchArea *m_area = nullptr;
};

void TestPickerTool::initTestCase()
{
  // The name registered here must match the one given to setTool() below.
  TApp::setToolFactory([](const AppHandles &handles) { handles.tool.addTool(QStringLiteral("Pick"), new PickerTool); });
  TApp *app = TApp::instance();
  app->setMainWindow(&m_window);
  app->setUndoStack(&m_stack);
  app->getToolHandle()->setTool(QStringLiteral("Pick"));
}

void TestPickerTool::init()
{
  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(200, 100));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(storyBoard);
  auto *scene = new Halvern::Scene(false);
  storyBoard->addScene(scene);
  storyBoard->rebuildPanelIndex();
  // The new scene already comes with a panel and a layer; none is added here.
  Sketch *sketch = scene->getPanel(0)->getSketch();
  QImage pixels(200, 100, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size starts with undefined pixels, so it is cleared before the squares
  // are drawn.
  pixels.fill(Qt::transparent);
  QPainter painter(&pixels);
  painter.fillRect(QRect(20, 20, 40, 40), Qt::red);
  painter.fillRect(QRect(100, 20, 40, 40), QColor(0, 0, 255, 128));
  painter.end();
  sketch->getLayer(0)->setRaster(pixels);

  m_window.swatches = FakeSwatches();
  // Swatch 0 is made current for every test, which is why the tests look at colors[0].
  m_window.swatches.current = 0;
  TApp::instance()->setCurrentColor(Qt::black);
  m_area = new SketchArea;
  m_area->resize(400, 200);
  m_area->setSketch(sketch);
  m_area->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_area, 30000));
}

void TestPickerTool::cleanup()
{
  // The canvas was given a pointer to the board's sketch, so it goes before the board is taken
  // away.
  delete m_area;
  m_stack.clear();
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

// Builds the event as Qt would: a move names no causing button but reports the left one as held,
// and a release no longer reports it. sendEvent() delivers at once, so the result can be checked
// on return.
void TestPickerTool::mouse(QEvent::Type type, const QPointF &sketchPoint)
{
  const QPointF position = m_area->getViewMatrix().map(sketchPoint);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, position, m_area->mapToGlobal(position), button, held, Qt::NoModifier);
  QApplication::sendEvent(m_area, &event);
}

// Blue at alpha 128 over white keeps 255 - 128 = 127 of the white in red and green, while blue
// stays at 128 + 127 = 255.
void TestPickerTool::pickIsOneUndoableStep_data()
{
  QTest::addColumn<QPointF>("point");
  QTest::addColumn<QColor>("expected");
  QTest::newRow("opaque red") << QPointF(40, 40) << QColor(Qt::red);
  // Half-transparent blue over the white background, read as an opaque colour.
  QTest::newRow("translucent blue over white") << QPointF(120, 40) << QColor(127, 127, 255);
  QTest::newRow("nothing drawn picks white") << QPointF(80, 80) << QColor(Qt::white);
}

void TestPickerTool::pickIsOneUndoableStep()
{
  QFETCH(QPointF, point);
  QFETCH(QColor, expected);
  mouse(QEvent::MouseButtonPress, point);
  mouse(QEvent::MouseButtonRelease, point);
  QCOMPARE(m_stack.count(), 1);
  QCOMPARE(m_stack.undoText(), QStringLiteral("Picker"));
  const QColor picked = currentColor();
  // Each channel may be off by one for rounding in the blend, but the alpha must be exactly 255.
  QVERIFY2(std::abs(picked.red() - expected.red()) <= 1 && std::abs(picked.green() - expected.green()) <= 1 &&
               std::abs(picked.blue() - expected.blue()) <= 1 && picked.alpha() == 255,
           qPrintable(picked.name()));
  // The chooser's current swatch follows the drawing colour.
  QCOMPARE(m_window.swatches.colors[0], picked);

  m_stack.undo();
  QCOMPARE(currentColor(), QColor(Qt::black));
  QCOMPARE(m_window.swatches.colors[0], QColor(Qt::black));
  m_stack.redo();
  QCOMPARE(currentColor(), picked);
  // Still one command: undo and redo set the colour without pushing another.
  QCOMPARE(m_stack.count(), 1);
}

// The path runs from red over blue, back to red and then off the 200 x 100 canvas. The release
// must take the last colour read inside, not the blue passed on the way.
void TestPickerTool::dragTakesColourAtReleaseOnly()
{
  mouse(QEvent::MouseButtonPress, QPointF(40, 40));
  mouse(QEvent::MouseMove, QPointF(120, 40));
  // While the button is held the colour of the press stays current.
  QCOMPARE(currentColor(), QColor(Qt::black));
  QCOMPARE(m_stack.count(), 0);
  mouse(QEvent::MouseMove, QPointF(45, 45));
  // Off the canvas nothing new is read.
  mouse(QEvent::MouseMove, QPointF(-30, 500));
  mouse(QEvent::MouseButtonRelease, QPointF(-30, 500));
  QCOMPARE(currentColor(), QColor(Qt::red));
  QCOMPARE(m_stack.count(), 1);
}

void TestPickerTool::pickingTheCurrentColourPushesNothing()
{
  TApp::instance()->setCurrentColor(Qt::red);
  // Cleared after the colour is set, so that the count below measures the pick alone.
  m_stack.clear();
  mouse(QEvent::MouseButtonPress, QPointF(30, 30));
  mouse(QEvent::MouseButtonRelease, QPointF(30, 30));
  QCOMPARE(m_stack.count(), 0);
  QCOMPARE(currentColor(), QColor(Qt::red));
}

void TestPickerTool::cameraFrameIsPicked()
{
  // A pixel the camera frame covers: where the picture with the overlaying objects differs from the one without.
  Sketch *sketch = m_area->getSketch();
  const QImage withObjects = sketch->render(false, true, Qt::white, 1.0, true);
  const QImage layersOnly = sketch->render(false, false, Qt::white, 1.0, true);
  QPoint framePixel(-1, -1);
  // The outer condition stops the search after the first hit, since the break leaves only the
  // inner loop. White pixels are passed over because bare paper would pick as white too.
  for (int y = 0; y < withObjects.height() && framePixel.x() < 0; ++y)
    for (int x = 0; x < withObjects.width(); ++x)
      if (withObjects.pixel(x, y) != layersOnly.pixel(x, y) && qAlpha(withObjects.pixel(x, y)) == 255 &&
          withObjects.pixelColor(x, y) != QColor(Qt::white)) {
        framePixel = QPoint(x, y);
        break;
      }
  QVERIFY(framePixel.x() >= 0);
  // Aims at the pixel's centre, so that rounding in the view mapping does not land on a neighbour.
  const QPointF point = QPointF(framePixel) + QPointF(0.5, 0.5);
  mouse(QEvent::MouseButtonPress, point);
  mouse(QEvent::MouseButtonRelease, point);
  QCOMPARE(currentColor(), withObjects.pixelColor(framePixel));
  QCOMPARE(m_stack.count(), 1);
}

QTEST_MAIN(TestPickerTool)
#include "tst_pickertool.moc"
