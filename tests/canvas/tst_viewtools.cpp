/*
 * Checks zooming, panning and rotating by sending mouse events to a real SketchArea and reading
 * back the view matrix of its sketch. A tool chosen with select() receives what send() delivers,
 * and changes the view through the canvas. The pan and rotate tools get their time from m_now, so
 * a test must advance it by hand before a move that is to be accepted. init gives each test a new
 * board, sketch and canvas and sets the clock back to 1000.
 */
#include "panel.h"
#include "scene.h"
#include "sketch.h"
#include "sketcharea.h"
#include "storyboard.h"
#include "storyboardhandle.h"
#include "tapp.h"
#include "toolhandle.h"
#include "viewtools.h"

#include <QMouseEvent>
#include <QTest>

#include <cmath>

// The view tools driven through a real canvas with mouse events; the pan and rotate throttles read a clock
// the test sets.
class TestViewTools : public QObject
{
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();
  void zoomDragScalesAboutPressPoint();
  void pressWithoutDragChangesNothing();
  void panFollowsPointerThrottled();
  void rotateFullCircleAboutCanvasCentre();
  void rotateThroughCentreSkipsStep();
  void doubleClickRemovesRotationOnly();

private:
  void select(const char *name) { TApp::instance()->getToolHandle()->setTool(QString::fromLatin1(name)); }
  void send(QEvent::Type type, const QPointF &widgetPoint, Qt::MouseButton button = Qt::LeftButton);
  // The widget point is rounded to whole pixels before it is mapped, which is why comparisons in
  // sketch units allow a unit or more of error.
  QPointF sketchPointAt(const QPointF &widgetPoint) const { return m_area->winToWorld(widgetPoint.toPoint()); }
  QPointF widgetPointOf(const QPointF &sketchPoint) const { return m_area->getViewMatrix().map(sketchPoint); }
  double viewAngle() const;

  qint64 m_now = 0;
  SketchArea *m_area = nullptr;
  Sketch *m_sketch = nullptr;
};

void TestViewTools::initTestCase()
{
  // The clock captures the test object and reads m_now at each call, so a change to m_now takes
  // effect at once in tools that already exist.
  TApp::setToolFactory([this](const AppHandles &handles) {
    auto clock = [this] { return m_now; };
    ToolHandle &handle = handles.tool;
    handle.addTool(QStringLiteral("Zoom"), new ZoomTool);
    handle.addTool(QStringLiteral("Pan"), new PanTool(clock));
    handle.addTool(QStringLiteral("Rotate"), new RotateTool(clock));
  });
  // Called for its effect alone, after the factory has been set.
  TApp::instance();
}

void TestViewTools::init()
{
  auto *storyBoard = new StoryBoard;
  storyBoard->setCanvasSize(QSize(400, 200));
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(storyBoard);
  auto *scene = new Halvern::Scene(false);
  storyBoard->addScene(scene);
  storyBoard->rebuildPanelIndex();
  m_sketch = scene->getPanel(0)->getSketch();
  m_area = new SketchArea;
  // The widget is larger than the 400 x 200 canvas, so widget and sketch coordinates differ and
  // tests convert between them.
  m_area->resize(600, 300);
  m_area->setSketch(m_sketch);
  m_area->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_area, 30000));
  m_now = 1000;
}

void TestViewTools::cleanup()
{
  // The canvas has no parent to delete it, and it goes before the board because it shows a sketch
  // of that board.
  delete m_area;
  m_area = nullptr;
  TApp::instance()->getStoryBoardHandle()->setStoryBoard(nullptr);
}

void TestViewTools::send(QEvent::Type type, const QPointF &widgetPoint, Qt::MouseButton button)
{
  // Follows Qt's convention: the held buttons no longer include the one just released, and a move
  // names no changed button while the dragging one stays held.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
  QMouseEvent event(type, widgetPoint, m_area->mapToGlobal(widgetPoint), changed, held, Qt::NoModifier);
  QApplication::sendEvent(m_area, &event);
}

double TestViewTools::viewAngle() const
{
  // Zoom scales both terms alike and cancels out. The result lies between -180 and 180 degrees, so
  // a caller that adds up turns must handle the jump.
  return std::atan2(m_sketch->viewMatrix.m12(), m_sketch->viewMatrix.m11()) * 180.0 / M_PI;
}

void TestViewTools::zoomDragScalesAboutPressPoint()
{
  select("Zoom");
  const QPointF press(200, 150);
  const QPointF grabbed = sketchPointAt(press);
  send(QEvent::MouseButtonPress, press);
  // Up in steps: the factors multiply to e whatever the steps.
  send(QEvent::MouseMove, QPointF(200, 110));
  // The moves go up by 40 and then 60 pixels, and exp(0.4) * exp(0.6) = e. Going back down by 100
  // multiplies by exp(-1) and restores a zoom of 1.
  send(QEvent::MouseMove, QPointF(200, 50));
  QVERIFY(std::abs(m_area->getZoomFactor() - std::exp(1.0)) < 1e-9);
  QVERIFY(QLineF(sketchPointAt(press), grabbed).length() < 1.0);
  send(QEvent::MouseMove, QPointF(200, 150));
  send(QEvent::MouseButtonRelease, QPointF(200, 150));
  QVERIFY(std::abs(m_area->getZoomFactor() - 1.0) < 1e-9);
  QVERIFY(std::abs(m_sketch->viewMatrix.m11() - 1.0) < 1e-9);
}

void TestViewTools::pressWithoutDragChangesNothing()
{
  for (const char *tool : {"Zoom", "Pan", "Rotate"}) {
    select(tool);
    send(QEvent::MouseButtonPress, QPointF(100, 100));
    // Longer than either throttle, so a view that stays put is not merely the result of an event
    // dropped for coming too early.
    m_now += 100;
    send(QEvent::MouseButtonRelease, QPointF(100, 100));
    QCOMPARE(m_sketch->viewMatrix, QTransform());
  }
}

void TestViewTools::panFollowsPointerThrottled()
{
  select("Pan");
  const QPointF press(100, 100);
  const QPointF grabbed = sketchPointAt(press);
  send(QEvent::MouseButtonPress, press);
  // Within 10 ms of the press: dropped.
  m_now += 9;
  send(QEvent::MouseMove, QPointF(130, 110));
  QCOMPARE(m_sketch->viewMatrix, QTransform());
  // Exactly 10 ms after the press is enough. The move dropped 1 ms earlier did not restart the
  // wait, or this one would be dropped too.
  m_now += 1;
  send(QEvent::MouseMove, QPointF(150, 120));
  const QTransform afterFirst = m_sketch->viewMatrix;
  QVERIFY(afterFirst != QTransform());
  m_now += 4;
  send(QEvent::MouseMove, QPointF(190, 140));
  QCOMPARE(m_sketch->viewMatrix, afterFirst);
  // The dropped movement comes with the next accepted step: the view ends where the pointer leads.
  m_now += 20;
  send(QEvent::MouseMove, QPointF(237, 163));
  send(QEvent::MouseButtonRelease, QPointF(237, 163));
  QVERIFY(QLineF(sketchPointAt(QPointF(237, 163)), grabbed).length() < 1.0);
}

void TestViewTools::rotateFullCircleAboutCanvasCentre()
{
  select("Rotate");
  const QPointF centre(200, 100);
  const QPointF centreOnScreen = widgetPointOf(centre);
  const double radius = 80;
  // Angles run clockwise on screen, as y grows downwards in the widget.
  auto onCircle = [&](double degrees) {
    const double r = degrees * M_PI / 180.0;
    return centreOnScreen + QPointF(radius * std::cos(r), radius * std::sin(r));
  };
  send(QEvent::MouseButtonPress, onCircle(0));
  const QPointF grabbed = sketchPointAt(onCircle(0));
  double turned = 0;
  double previous = viewAngle();
  for (int step = 1; step <= 12; ++step) {
    // More than the 50 ms the rotate tool waits between steps, so none of the twelve moves is
    // dropped.
    m_now += 60;
    send(QEvent::MouseMove, onCircle(step * 30.0));
    double change = viewAngle() - previous;
    // Takes out the jump of viewAngle at 180 degrees: from 170 to -160 the difference is -330,
    // which becomes 30.
    change -= 360.0 * std::round(change / 360.0);
    turned += change;
    previous = viewAngle();
    // The view follows the pointer: the point grabbed at the press stays under it.
    QVERIFY2(QLineF(sketchPointAt(onCircle(step * 30.0)), grabbed).length() < 1.5, qPrintable(QString::number(step)));
    // Every step turns about the canvas centre.
    QVERIFY(QLineF(widgetPointOf(centre), centreOnScreen).length() < 1e-6);
  }
  send(QEvent::MouseButtonRelease, onCircle(0));
  // The sum must be a whole turn; its sign is left open.
  QVERIFY2(std::abs(std::abs(turned) - 360.0) < 1e-6, qPrintable(QString::number(turned)));
}

void TestViewTools::rotateThroughCentreSkipsStep()
{
  select("Rotate");
  const QPointF centreOnScreen = widgetPointOf(QPointF(200, 100));
  send(QEvent::MouseButtonPress, centreOnScreen + QPointF(50, 0));
  m_now += 60;
  // At the centre the pointer has no direction, so no angle can be taken from it.
  send(QEvent::MouseMove, centreOnScreen);
  QCOMPARE(m_sketch->viewMatrix, QTransform());
  // Moves closer than 50 ms after the last step are dropped.
  m_now += 60;
  // The move before gave no direction to measure from, so this one does not turn the view either;
  // it becomes the new reference.
  send(QEvent::MouseMove, centreOnScreen + QPointF(0, 50));
  QCOMPARE(m_sketch->viewMatrix, QTransform());
  m_now += 30;
  send(QEvent::MouseMove, centreOnScreen + QPointF(-50, 0));
  QCOMPARE(m_sketch->viewMatrix, QTransform());
  m_now += 30;
  // 60 ms after the reference move, and only 30 after the dropped one, which therefore did not
  // restart the wait. The turn runs from (0, 50) to (-50, 0), 90 degrees; measured from the press
  // it would be 180.
  send(QEvent::MouseMove, centreOnScreen + QPointF(-50, 0));
  QVERIFY(std::abs(std::abs(viewAngle()) - 90.0) < 1e-6);
}

void TestViewTools::doubleClickRemovesRotationOnly()
{
  // Sets up a view with zoom, offset and rotation together, so that losing the zoom along with the
  // rotation would show.
  m_area->zoom(QPointF(300, 150), 2.0);
  m_area->pan(QPoint(10, -5));
  m_area->rotate(QPointF(200, 100), 35);
  const double zoom = m_area->getZoomFactor();
  const QPointF centreOnScreen = widgetPointOf(QPointF(200, 100));
  select("Rotate");
  // The click is far from the canvas centre on purpose for the check below: the view must turn
  // back about the centre, not about the pointer.
  send(QEvent::MouseButtonDblClick, QPointF(50, 50));
  QVERIFY(std::abs(viewAngle()) < 1e-9);
  QVERIFY(std::abs(m_area->getZoomFactor() - zoom) < 1e-9);
  // The canvas centre stays where it was on screen, to the canvas's rounding of a sketch unit or two.
  QVERIFY(QLineF(sketchPointAt(centreOnScreen), QPointF(200, 100)).length() < 2.0);
}

QTEST_MAIN(TestViewTools)
#include "tst_viewtools.moc"
