/*
 * Checks a Camera's geometry and state against a 640 x 480 canvas and a 1920 x 1080 camera
 * picture. Setters place frame A (start) and frame B (end); the tests then read back rectangles,
 * polygons and matrices that follow from position, angle, scale and the current storyboard. One
 * storyboard and one context serve the whole run: initTestCase sets the sizes once, and init
 * restores the rest before a test. A test that changes the camera size has to put it back itself,
 * since init leaves it alone.
 */
#include "camera.h"
#include "modelcheck.h"

#include <QPainter>
#include <QTest>

using ModelCheck::nearPoint;
using ModelCheck::nearRect;

class TestCamera : public QObject
{
  Q_OBJECT

  ModelCheck::TestStoryBoard m_fixture;
  // This reference and the pointer below lead into m_fixture, so they stand after it: members are
  // initialised in declaration order.
  TestModelContext &m_context = m_fixture.context;
  StoryBoard *m_storyBoard = &m_fixture.storyBoard;

private slots:
  void initTestCase()
  {
    m_fixture.setCanvasSize(QSize(640, 480));
    m_storyBoard->setCameraSize(QSize(1920, 1080));
  }
  // Qt Test runs this before each test function and each data row. It undoes what earlier ones
  // left behind: withoutStoryBoard clears the current storyboard, others change the fit, the
  // default size or the labels.
  void init()
  {
    m_context.currentStoryBoard = m_storyBoard;
    m_storyBoard->setVerticalFit(true);
    m_storyBoard->setDefaultCameraSize(1.0);
    m_context.cameraStartLabel = QStringLiteral("A");
    m_context.cameraEndLabel = QStringLiteral("B");
  }

  void fitsCanvasHeightOrWidth_data()
  {
    QTest::addColumn<bool>("verticalFit");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRectF>("rect");
    // Fitted to the height, the frame is 480 high and 480 * 1920 / 1080 = 853.33 wide; around x
    // 320 its left edge falls at 320 - 426.67 = -106.67, outside the canvas.
    QTest::newRow("height") << true << 1.0 << QRectF(-106.67, 0, 853.33, 480);
    // Fitted to the width, it is 640 wide and 640 * 1080 / 1920 = 360 high, so the top lies at 240
    // - 180 = 60.
    QTest::newRow("width") << false << 1.0 << QRectF(0, 60, 640, 360);
    QTest::newRow("half height") << true << 0.5 << QRectF(106.67, 120, 426.67, 240);
  }
  void fitsCanvasHeightOrWidth()
  {
    QFETCH(bool, verticalFit);
    QFETCH(double, scale);
    QFETCH(QRectF, rect);
    m_storyBoard->setVerticalFit(verticalFit);
    Camera camera;
    QCOMPARE(camera.getType(), int(CameraType));
    camera.setStartPos(QPointF(320, 240));
    camera.setStartScale(scale);
    QVERIFY(nearRect(camera.getStartRect(), rect, 0.01));
    camera.setEndPos(QPointF(320, 240));
    camera.setEndScale(scale);
    QVERIFY(nearRect(camera.getEndRect(), rect, 0.01));
  }

  // A camera must stay usable with no current storyboard. The negative canvas size gives a
  // negative width and height, so the rectangle's origin lies right of and below the centre.
  void withoutStoryBoard()
  {
    m_context.currentStoryBoard = nullptr;
    Camera camera;
    QCOMPARE(camera.getStartScale(), 1.0);
    camera.setStartPos(QPointF(10, 10));
    // Canvas -1 x -1, aspect 1.33333, fitted to the height.
    QVERIFY(nearRect(camera.getStartRect(), QRectF(10 + 1.33333 / 2, 10.5, -1.33333, -1), 1e-9));
  }

  void cameraSizeWithoutWidthKeepsAFrame()
  {
    // A damaged file can leave the camera without width; the frames then take the usual 4:3 shape.
    m_storyBoard->setCameraSize(QSize(0, 1080));
    // Fitting to the width brings the aspect into play: 640 / (4 / 3) = 480, so the frame covers
    // the canvas exactly.
    m_storyBoard->setVerticalFit(false);
    Camera camera;
    camera.setStartPos(QPointF(320, 240));
    QVERIFY(nearRect(camera.getStartRect(), QRectF(0, 0, 640, 480), 0.01));
    // init does not reset the camera size, so the tests that follow depend on this line.
    m_storyBoard->setCameraSize(QSize(1920, 1080));
  }

  void newCameraDefaults()
  {
    m_storyBoard->setDefaultCameraSize(0.75);
    Camera camera;
    QCOMPARE(camera.getStartScale(), 0.75);
    QCOMPARE(camera.getEndScale(), 0.75);
    QVERIFY(!camera.startPlaced);
    QVERIFY(!camera.endPlaced);
    QCOMPARE(camera.StartLabel, QStringLiteral("A"));
    QVERIFY(!camera.hasTiming());
    // One ease value is enough to count as timing.
    camera.EaseOut = 2;
    QVERIFY(camera.hasTiming());
  }

  void labelsFromTheCameraTool_data()
  {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expectedStart");
    QTest::addColumn<QString>("expectedEnd");
    QTest::newRow("different") << "IN"
                               << "OUT"
                               << "IN"
                               << "OUT";
    // Two equal labels are dropped in favour of A and B. These cannot come from the context, which
    // holds X for both in this row.
    QTest::newRow("equal") << "X"
                           << "X"
                           << "A"
                           << "B";
  }
  void labelsFromTheCameraTool()
  {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, expectedStart);
    QFETCH(QString, expectedEnd);
    m_context.cameraStartLabel = start;
    m_context.cameraEndLabel = end;
    Camera camera;
    QCOMPARE(camera.StartLabel, expectedStart);
    QCOMPARE(camera.EndLabel, expectedEnd);
  }

  void scaleMustBePositive()
  {
    Camera camera;
    camera.setStartScale(0.5);
    // Zero and negative scales are ignored, not clamped: the 0.5 set before stays, and the end
    // scale keeps the 1.0 that init chose as default.
    camera.setStartScale(0);
    camera.setStartScale(-2);
    QCOMPARE(camera.getStartScale(), 0.5);
    camera.setEndScale(-1);
    QCOMPARE(camera.getEndScale(), 1.0);
  }

  void rotatesClockwiseOnScreen()
  {
    Camera camera;
    camera.setStartPos(QPointF(100, 50));
    camera.setStartAngle(90);
    const QTransform rotation = camera.getRotationMatrix(0, true);
    // As y grows downwards, a clockwise quarter turn about (100, 50) carries the point 10 right of
    // the centre to 10 below it.
    QVERIFY(nearPoint(rotation.map(QPointF(110, 50)), QPointF(100, 60)));
    // The polygon's corners turn with the frame: top-left, bottom-left, bottom-right, top-right.
    const QRectF rect = camera.getStartRect();
    // The margin of 2 widens the unrotated frame before the turn, so the expected corners are
    // shifted first and mapped afterwards.
    const QPolygonF polygon = camera.getStartPolygon(2);
    QCOMPARE(polygon.size(), 4);
    QVERIFY(nearPoint(polygon.at(0), rotation.map(rect.topLeft() - QPointF(2, 2))));
    QVERIFY(nearPoint(polygon.at(2), rotation.map(rect.bottomRight() + QPointF(2, 2))));

    // The view matrix of the last painting follows the rotation.
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.scale(2, 2);
    // Painting records the painter's transform, which getRotationMatrix adds when its second
    // argument is false: (110, 50) turns to (100, 60) and is then doubled to (200, 120). Frame B,
    // unturned at (0, 0), shows the doubling alone.
    camera.paint(&painter, false);
    QVERIFY(nearPoint(camera.getRotationMatrix(0, false).map(QPointF(110, 50)), QPointF(200, 120)));
    camera.setEndPos(QPointF(0, 0));
    QVERIFY(nearPoint(camera.getRotationMatrix(1, false).map(QPointF(3, 4)), QPointF(6, 8)));
    camera.setAngle(30, 1);
    QCOMPARE(camera.getEndAngle(), 30.0);
    // Index 0 means frame A and 1 frame B; 2 is neither and must not reach frame A's angle.
    camera.setAngle(45, 2);
    QCOMPARE(camera.getStartAngle(), 90.0);
  }

  void translatePositionKeepsPlacedFlag()
  {
    Camera camera;
    // translatePosition moves the frame without marking it as placed, unlike setStartPos, after
    // which startPlaced is set.
    camera.translatePosition(QPointF(5, 6), 1);
    QCOMPARE(camera.getEndPos(), QPointF(5, 6));
    QVERIFY(!camera.endPlaced);
    camera.translatePosition(QPointF(5, 6), 3);
    QCOMPARE(camera.getStartPos(), QPointF(0, 0));
    camera.translate(QPointF(100, 100));
    QCOMPARE(camera.getEndPos(), QPointF(5, 6));
  }

  void swapStartEnd()
  {
    Camera camera;
    camera.setStartPos(QPointF(10, 20));
    camera.setStartAngle(15);
    camera.setStartScale(0.5);
    camera.setEndPos(QPointF(300, 200));
    camera.setEndAngle(-40);
    camera.StartLabel = QStringLiteral("first");
    camera.startSelected = true;
    camera.StartOffset = 3;
    // Position, angle and scale change sides, while label, selection and offset stay on the side
    // they were set for. Frame B's scale was left at the default, so A receives 1.0.
    camera.swapStartEnd();
    QCOMPARE(camera.getStartPos(), QPointF(300, 200));
    QCOMPARE(camera.getStartAngle(), -40.0);
    QCOMPARE(camera.getStartScale(), 1.0);
    QCOMPARE(camera.getEndPos(), QPointF(10, 20));
    QCOMPARE(camera.getEndAngle(), 15.0);
    QCOMPARE(camera.getEndScale(), 0.5);
    QCOMPARE(camera.StartLabel, QStringLiteral("first"));
    QVERIFY(camera.startSelected);
    QCOMPARE(camera.StartOffset, 3);
    // The stored rotations follow the swapped frames.
    QVERIFY(nearPoint(camera.getStartPolygon(0).at(0),
                      camera.getRotationMatrix(0, true).map(camera.getStartRect().topLeft())));
  }

  void cloneLeavesLinksBehind()
  {
    Camera camera;
    camera.setStartPos(QPointF(10, 20));
    camera.setEndPos(QPointF(30, 40));
    camera.setStartAngle(12);
    camera.setEndScale(0.25);
    // Cleared by hand after setEndPos, so that the copy has to carry two different placed flags.
    camera.endPlaced = false;
    camera.startSelected = camera.endSelected = true;
    camera.startCameraLinked = camera.endCameraLinked = true;
    camera.StartLabel = QStringLiteral("S");
    camera.EndLabel = QStringLiteral("E");
    camera.StartOffset = 1;
    camera.EndOffset = 2;
    camera.EaseIn = 3;
    camera.EaseOut = 4;
    camera.hasLinearPath = false;
    camera.curveControlPoint = QPointF(7, 7);

    // The smart pointer holds the copy by reference count and lets it go when the test ends.
    TSmartPointerT<Camera> copy(static_cast<Camera *>(camera.clone()));
    QCOMPARE(copy->getStartPos(), QPointF(10, 20));
    QCOMPARE(copy->getEndPos(), QPointF(30, 40));
    QCOMPARE(copy->getStartAngle(), 12.0);
    QCOMPARE(copy->getEndScale(), 0.25);
    QVERIFY(copy->startPlaced);
    QVERIFY(!copy->endPlaced);
    QVERIFY(!copy->startSelected && !copy->endSelected);
    QVERIFY(!copy->startCameraLinked && !copy->endCameraLinked);
    QCOMPARE(copy->StartLabel, QStringLiteral("S"));
    QCOMPARE(copy->EndLabel, QStringLiteral("E"));
    QCOMPARE(copy->EaseOut, 4);
    QCOMPARE(copy->EndOffset, 2);
    QVERIFY(!copy->hasLinearPath);
    QCOMPARE(copy->curveControlPoint, QPointF(7, 7));
    QCOMPARE(copy->getStartPolygon(0), camera.getStartPolygon(0));
  }

  void outlineTakesBothFrames()
  {
    m_storyBoard->setCameraSize(QSize(640, 480));
    // At scale 0.25 a frame is 160 x 120: A spans (320, 240) .. (480, 360) and B (-80, -60) ..
    // (80, 60), which together give the bounding rectangle below.
    Camera camera;
    camera.setStartScale(0.25);
    camera.setEndScale(0.25);
    camera.setStartPos(QPointF(400, 300));
    // Frame B was never placed, yet it still stands at (0, 0).
    QVERIFY(camera.contains(QPoint(10, 10)));
    QVERIFY(camera.contains(QPoint(400, 300)));
    // This point lies inside the bounding rectangle but in neither frame, so contains has to test
    // the frames themselves.
    QVERIFY(!camera.contains(QPoint(200, 150)));
    QCOMPARE(camera.boundingRect(), QRectF(-80, -60, 560, 420));
    m_storyBoard->setCameraSize(QSize(1920, 1080));
  }

  void controlPointOnPath()
  {
    Camera camera;
    camera.setStartPos(QPointF(0, 0));
    camera.setEndPos(QPointF(100, 0));
    camera.curveControlPoint = QPointF(50, 2.9);
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The handle size shrinks with the zoom, to 3 at zoom 2. The path runs along y 0, so a control
    // point 2.9 off it still counts as on the path, and one 3 off does not.
    camera.drawHandles(&painter, 2.0);
    QCOMPARE(camera.getHandleSize(), 3.0);
    QCOMPARE(camera.getMarkSize(), 2.5);
    QVERIFY(camera.isControlPointOnPath());
    camera.curveControlPoint = QPointF(50, -3);
    QVERIFY(!camera.isControlPointOnPath());
  }
};

QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
