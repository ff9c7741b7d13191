/*
 * Checks how a Camera is drawn and which handle lies under a point, on a 400 x 300 canvas with
 * frames of 100 x 75. A test builds a CameraContext, then a Camera, and places the frames; it then
 * either draws the handles at a zoom and asks getHandleAt, or paints into a transparent picture
 * and samples its pixels. Handle tests draw before they ask, because the handle and mark sizes
 * depend on the zoom of that drawing. The expected points are worked out from the numbers in
 * placeFrames and have to change with them.
 */
#include "camera.h"
#include "cameradrawing.h"
#include "modelcheck.h"

#include <QPainter>
#include <QTest>

#include <cmath>

// CameraHandle serves as a data column and is read with QFETCH, which needs the type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(CameraHandle)

namespace
{
const QColor selectionColor(255, 198, 0);
const QColor cornerPathColor(180, 0, 0);

// A 400 x 300 canvas whose cameras draw frame A in blue and frame B in green.
class CameraContext : public TestModelContext
{
public:
  // Canvas and camera share the 4:3 shape, so a scale of 0.25 gives 100 x 75 whether a frame is
  // fitted to the height or to the width.
  CameraContext()
  {
    canvasSize = QSize(400, 300);
    cameraSize = QSize(400, 300);
    cameraAColor = Qt::blue;
    cameraBColor = Qt::green;
    currentStoryBoard = &storyBoard;
    storyBoard.setCanvasSize(canvasSize);
  }

  // currentStoryBoard points at this member. It is built after the context base and destroyed
  // before it.
  StoryBoard storyBoard;
};

// Frame A of 100 x 75 around (100, 100), frame B of the same size around (300, 200), straight path.
void placeFrames(Camera &camera)
{
  camera.setStartPos(QPointF(100, 100));
  camera.setStartScale(0.25);
  camera.setEndPos(QPointF(300, 200));
  camera.setEndScale(0.25);
}

// Draws the handles at a canvas zoom, as the canvas does, so that the camera knows their sizes.
void drawHandlesAtZoom(Camera &camera, double zoom)
{
  // The picture just carries the painter and is not read afterwards, so it needs no fill.
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.scale(zoom, zoom);
  camera.drawHandles(&painter, zoom);
}

QImage paintCamera(Camera &camera, bool forOutput)
{
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and some tests expect alpha 0 where nothing was painted.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  camera.paint(&painter, forOutput);
  return image;
}

// Compares the colour channel by channel with some slack for blended edges. The alpha floor
// rejects empty or thinly covered pixels, whatever colour they report.
bool near(QRgb pixel, const QColor &color, int tolerance = 12)
{
  const QColor p = QColor::fromRgba(pixel);
  return p.alpha() > 200 && std::abs(p.red() - color.red()) <= tolerance &&
         std::abs(p.green() - color.green()) <= tolerance && std::abs(p.blue() - color.blue()) <= tolerance;
}

// A point inside the head of the corner path that ends at frame B's top-left corner.
QPoint headOfTopLeftPath()
{
  const QPointF from(50, 62.5), tip(250, 162.5);
  // u is the unit vector along the path: (200, 100) / 223.6 = (0.894, 0.447). Six units back from
  // the tip is (244.6, 159.8), rounded to pixel (245, 160), which is still clear of frame B's left
  // edge at x 250.
  const QPointF u = (tip - from) / std::hypot(tip.x() - from.x(), tip.y() - from.y());
  return (tip - 6 * u).toPoint();
}
}

class TestCameraDrawing : public QObject
{
  Q_OBJECT

private slots:
  void handleAt_data();
  void handleAt();
  void handleAtZoom2();
  void handleOfRotatedFrame();
  void commonCentreIsThePath();
  void onlyFrameA();
  void nearRectBorder_data();
  void nearRectBorder();
  void outputNeverShowsSelection();
  void cornerPathColour_data();
  void cornerPathColour();
  void cornerPathShape_data();
  void cornerPathShape();
};

void TestCameraDrawing::handleAt_data()
{
  QTest::addColumn<QPointF>("point");
  QTest::addColumn<CameraHandle>("expected");

  // Frame A spans (50, 62.5) .. (150, 137.5), frame B (250, 162.5) .. (350, 237.5); zoom 1: handle size 6,
  // mark size 5, border band 5.
  QTest::newRow("centre A") << QPointF(100, 100) << StartCenterHandle;
  // The direction marks widen the centre areas towards the other frame: A's to the right, here 14
  // from the centre, and B's to the left, 11 from it. Without a mark this point would be too far
  // out, see onlyFrameA.
  QTest::newRow("direction mark A") << QPointF(114, 100) << StartCenterHandle;
  // A corner square overlaps the border band and has to win over it: this point is 1 unit from
  // both edges, so it lies in either.
  QTest::newRow("bottom-left A") << QPointF(51, 136.5) << StartBottomLeftHandle;
  QTest::newRow("top-left A") << QPointF(51, 63.5) << StartTopLeftHandle;
  QTest::newRow("top-right A") << QPointF(149, 63.5) << StartTopRightHandle;
  QTest::newRow("bottom-right A") << QPointF(149, 136.5) << StartBottomRightHandle;
  // The rotation handle sits halfway up the right edge, 2 units outside it here, and also wins
  // over the band.
  QTest::newRow("rotation A") << QPointF(152, 100) << StartRotationHandle;
  QTest::newRow("border A") << QPointF(80, 63) << StartBorderHandle;
  // The edge at y 62.5 with a band of 5 reaches up to 57.5, so y 58 still hits while y 57 further
  // down does not.
  QTest::newRow("border A outside") << QPointF(80, 58) << StartBorderHandle;
  // The links stand above the top edge, mirrored: A's is 13.5 in from the left corner, B's 13.5 in
  // from the right one.
  QTest::newRow("link A") << QPointF(63.5, 53.5) << StartLinkHandle;
  QTest::newRow("centre B") << QPointF(300, 200) << EndCenterHandle;
  QTest::newRow("direction mark B") << QPointF(289, 200) << EndCenterHandle;
  QTest::newRow("bottom-left B") << QPointF(251, 236.5) << EndBottomLeftHandle;
  QTest::newRow("top-left B") << QPointF(251, 163.5) << EndTopLeftHandle;
  QTest::newRow("top-right B") << QPointF(349, 163.5) << EndTopRightHandle;
  QTest::newRow("bottom-right B") << QPointF(349, 236.5) << EndBottomRightHandle;
  QTest::newRow("rotation B") << QPointF(348, 200) << EndRotationHandle;
  QTest::newRow("border B") << QPointF(320, 237) << EndBorderHandle;
  QTest::newRow("link B") << QPointF(336.5, 153.5) << EndLinkHandle;
  QTest::newRow("path") << QPointF(200, 150) << PathHandle;

  QTest::newRow("outside the top-left corner") << QPointF(44, 56) << NoCameraHandle;
  QTest::newRow("beyond the border band") << QPointF(80, 57) << NoCameraHandle;
  QTest::newRow("inside A, off every handle") << QPointF(80, 110) << NoCameraHandle;
  QTest::newRow("below centre A") << QPointF(95, 106) << NoCameraHandle;
  QTest::newRow("above link A") << QPointF(63.5, 50) << NoCameraHandle;
  QTest::newRow("right of rotation A") << QPointF(156, 100) << NoCameraHandle;
  QTest::newRow("beside link B") << QPointF(346, 153.5) << NoCameraHandle;
  // The path falls 1 unit for 2 across, so a point 8 below it is 8 * 0.894 = 7.2 away, measured
  // squarely.
  QTest::newRow("beside the path") << QPointF(200, 158) << NoCameraHandle;
}

void TestCameraDrawing::handleAt()
{
  QFETCH(QPointF, point);
  QFETCH(CameraHandle, expected);

  CameraContext context;
  Camera camera;
  placeFrames(camera);
  drawHandlesAtZoom(camera, 1.0);
  QCOMPARE(camera.getHandleAt(point), expected);
}

void TestCameraDrawing::handleAtZoom2()
{
  CameraContext context;
  Camera camera;
  placeFrames(camera);
  drawHandlesAtZoom(camera, 2.0);
  QCOMPARE(camera.getHandleSize(), 3.0);
  // Corner squares are 3 canvas units wide; the border band reaches 2.5 units on either side of the edge.
  QCOMPARE(camera.getHandleAt(QPointF(52.5, 64)), StartTopLeftHandle);
  // At 4 units from the left edge the point is past the 3-unit corner square, but 1.5 below the
  // top edge it is within the band.
  QCOMPARE(camera.getHandleAt(QPointF(54, 64)), StartBorderHandle);
  QCOMPARE(camera.getHandleAt(QPointF(80, 60.2)), StartBorderHandle);
  // The top edge is at 62.5: 60.2 is 2.3 away and 59.8 is 2.7, on the two sides of the 2.5 limit.
  // Inside the frame, 64.8 and 65.2 do the same.
  QCOMPARE(camera.getHandleAt(QPointF(80, 59.8)), NoCameraHandle);
  QCOMPARE(camera.getHandleAt(QPointF(80, 64.8)), StartBorderHandle);
  QCOMPARE(camera.getHandleAt(QPointF(80, 65.2)), NoCameraHandle);
}

void TestCameraDrawing::handleOfRotatedFrame()
{
  CameraContext context;
  Camera camera;
  placeFrames(camera);
  camera.setStartAngle(30);
  drawHandlesAtZoom(camera, 1.0);
  // With true the matrix leaves out the view transform, so it maps canvas points to canvas points,
  // the form getHandleAt takes.
  const QTransform rotation = camera.getRotationMatrix(0, true);
  QCOMPARE(camera.getHandleAt(rotation.map(QPointF(51, 63.5))), StartTopLeftHandle);
  QCOMPARE(camera.getHandleAt(rotation.map(QPointF(152, 100))), StartRotationHandle);
  // The unrotated corner is no handle any more.
  QCOMPARE(camera.getHandleAt(QPointF(51, 63.5)), NoCameraHandle);
}

void TestCameraDrawing::commonCentreIsThePath()
{
  CameraContext context;
  Camera camera;
  placeFrames(camera);
  // With both centres on one spot three handles compete there, and the path has to win over either
  // centre.
  camera.setEndPos(QPointF(100, 100));
  drawHandlesAtZoom(camera, 1.0);
  QCOMPARE(camera.getHandleAt(QPointF(100, 100)), PathHandle);
}

void TestCameraDrawing::onlyFrameA()
{
  CameraContext context;
  Camera camera;
  // Frame B is left unplaced. Its position still reads (0, 0), so that point is probed below,
  // along with (200, 150), where the path runs when both frames are placed.
  camera.setStartPos(QPointF(100, 100));
  camera.setStartScale(0.25);
  drawHandlesAtZoom(camera, 1.0);
  QCOMPARE(camera.getHandleAt(QPointF(100, 100)), StartCenterHandle);
  // Without the direction mark, the centre area is only 1.5 mark sizes wide.
  QCOMPARE(camera.getHandleAt(QPointF(106, 100)), NoCameraHandle);
  for (const QPointF &p : {QPointF(0, 0), QPointF(200, 150), QPointF(1, 1)})
    QCOMPARE(camera.getHandleAt(p), NoCameraHandle);

  // Painted, it shows one frame in its colour and no path.
  const QImage picture = paintCamera(camera, false);
  // The edge at y 62.5 falls between two pixel rows, so either one may carry the full colour.
  QVERIFY(near(picture.pixel(100, 62), Qt::blue) || near(picture.pixel(100, 63), Qt::blue));
  QCOMPARE(qAlpha(picture.pixel(200, 150)), 0);
}

void TestCameraDrawing::nearRectBorder_data()
{
  QTest::addColumn<double>("zoom");
  QTest::addColumn<QPointF>("point");
  QTest::addColumn<bool>("expected");

  // A rectangle (0, 0) .. (100, 50): the band is 5 / zoom wide on either side of each edge.
  QTest::newRow("zoom 1, inside the band") << 1.0 << QPointF(50, 4.9) << true;
  QTest::newRow("zoom 1, inside the frame") << 1.0 << QPointF(50, 5.1) << false;
  QTest::newRow("zoom 1, outside the band") << 1.0 << QPointF(50, -5.1) << false;
  QTest::newRow("zoom 1, outside the frame") << 1.0 << QPointF(50, -4.9) << true;
  // At zoom 2 the band is 2.5 wide: x 97.6 is 2.4 from the right edge at 100, x 97.4 is 2.6 from
  // it.
  QTest::newRow("zoom 2, inside") << 2.0 << QPointF(97.6, 25) << true;
  QTest::newRow("zoom 2, too far in") << 2.0 << QPointF(97.4, 25) << false;
  QTest::newRow("zoom 2, outside") << 2.0 << QPointF(102.4, 25) << true;
  QTest::newRow("zoom 2, too far out") << 2.0 << QPointF(102.6, 25) << false;
  // Zooming out widens the band to 5 / 0.5 = 10, and y 59.9 is 9.9 below the bottom edge at 50.
  QTest::newRow("zoom 0.5, far out") << 0.5 << QPointF(50, 59.9) << true;
}

void TestCameraDrawing::nearRectBorder()
{
  QFETCH(double, zoom);
  QFETCH(QPointF, point);
  QFETCH(bool, expected);
  QCOMPARE(isNearRectBorder(point, QRectF(0, 0, 100, 50), zoom), expected);
}

void TestCameraDrawing::outputNeverShowsSelection()
{
  CameraContext context;
  Camera camera;
  placeFrames(camera);
  camera.startSelected = true;
  // Frame A's top edge at y 62.5, drawn 1.5 wide.
  const QImage onCanvas = paintCamera(camera, false);
  QVERIFY(near(onCanvas.pixel(80, 62), selectionColor) || near(onCanvas.pixel(80, 63), selectionColor));
  // The selection flag is still set here, so the blue can come from nothing but the forOutput
  // argument.
  const QImage forOutput = paintCamera(camera, true);
  QVERIFY(near(forOutput.pixel(80, 62), Qt::blue) || near(forOutput.pixel(80, 63), Qt::blue));
  // Frame B is not selected and keeps its colour.
  QVERIFY(near(onCanvas.pixel(320, 162), Qt::green) || near(onCanvas.pixel(320, 163), Qt::green));
}

void TestCameraDrawing::cornerPathColour_data()
{
  QTest::addColumn<bool>("startSelected");
  QTest::addColumn<bool>("endSelected");
  QTest::addColumn<bool>("dragging");
  QTest::addColumn<QColor>("expected");

  QTest::newRow("none selected") << false << false << false << cornerPathColor;
  QTest::newRow("one selected") << true << false << false << cornerPathColor;
  QTest::newRow("both selected") << true << true << false << selectionColor;
  // An invalid colour stands for no path at all: while a drag is going on, the corner paths are
  // left out.
  QTest::newRow("dragging") << false << false << true << QColor();
}

void TestCameraDrawing::cornerPathColour()
{
  QFETCH(bool, startSelected);
  QFETCH(bool, endSelected);
  QFETCH(bool, dragging);
  QFETCH(QColor, expected);

  CameraContext context;
  Camera camera;
  placeFrames(camera);
  camera.startSelected = startSelected;
  camera.endSelected = endSelected;
  camera.dragging = dragging;
  const QImage picture = paintCamera(camera, false);
  const QPoint head = headOfTopLeftPath();
  if (expected.isValid())
    QVERIFY(near(picture.pixel(head), expected));
  else
    QCOMPARE(qAlpha(picture.pixel(head)), 0);
}

void TestCameraDrawing::cornerPathShape_data()
{
  QTest::addColumn<double>("startAngle");
  QTest::addColumn<double>("endAngle");
  QTest::addColumn<QPointF>("onPath");
  QTest::addColumn<QPointF>("offPath");

  // The path from frame A's top-left corner: straight between the corners turned by 30 degrees, halfway at
  // (175.4, 92.5); turning from 0 to 90 degrees, its fifth of ten points lies at (174.7, 83.6), well off the
  // chord from (50, 62.5) to (337.5, 150).
  QTest::newRow("both angles 30") << 30.0 << 30.0 << QPointF(175.4, 92.5) << QPointF(175.4, 82.5);
  // The fifth of ten points is 4/9 of the way: the centre is then (188.9, 144.4) and the angle 40
  // degrees, which turns the corner offset (-50, -37.5) into (-14.2, -60.9). The off-path point
  // lies next to the chord, so a path drawn straight would fail here.
  QTest::newRow("0 to 90") << 0.0 << 90.0 << QPointF(174.7, 83.6) << QPointF(177.8, 100.9);
}

void TestCameraDrawing::cornerPathShape()
{
  QFETCH(double, startAngle);
  QFETCH(double, endAngle);
  QFETCH(QPointF, onPath);
  QFETCH(QPointF, offPath);

  CameraContext context;
  Camera camera;
  placeFrames(camera);
  camera.setStartAngle(startAngle);
  camera.setEndAngle(endAngle);
  const QImage picture = paintCamera(camera, false);
  // The path is dotted: some pixel within two units of a point on it carries its colour.
  auto pathNear = [&picture](const QPointF &point) {
    // The search covers 5 x 5 pixels, so an off-path point must lie far enough away that the
    // square around it does not touch the path.
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (near(picture.pixel(point.toPoint() + QPoint(dx, dy)), cornerPathColor, 40))
          return true;
    return false;
  };
  QVERIFY(pathNear(onPath));
  QVERIFY(!pathNear(offPath));
}

QTEST_MAIN(TestCameraDrawing)
#include "tst_cameradrawing.moc"
