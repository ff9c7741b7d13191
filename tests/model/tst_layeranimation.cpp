/*
 * Checks where a layer stands at each frame of a panel, and the motion path drawn over the canvas.
 * The tests set placements, offsets, easing and a control point on a layer, ask it for the matrix
 * at a frame, and compare that with one built independently from Placement and easeInOut. Frames
 * run from 0 to duration - 1, so a motion without offsets is complete on the last frame. The
 * overlay test instead draws into an image and reads pixels back.
 */
#include "easeinout.h"
#include "layer.h"
#include "modelcheck.h"
#include "sketch.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

using ModelCheck::nearMatrix;
using ModelCheck::nearPoint;

namespace
{
// A layer with a drawn box (20, 20)-(39, 39), moving from its drawn place to 100 pixels right, grown twice.
Layer *movingLayer()
{
  // The layer comes back as a bare pointer, so the caller has to hand it to a smart pointer or a
  // sketch.
  auto *layer = new Layer(false);
  layer->bbox = QRect(QPoint(20, 20), QPoint(39, 39));
  // The pivot (29, 29) is the box's integer centre: (20 + 39) / 2 is 29.5, which QRect::center()
  // gives as 29.
  layer->startPlacement = Placement(0, 0, 29, 29, 1, 1, 0);
  layer->endPlacement = Placement(100, 0, 29, 29, 2, 2, 0.5);
  return layer;
}
}

// The storyboard fixture is shared by all tests, while each test builds its own layers.
class TestLayerAnimation : public QObject
{
  Q_OBJECT

  ModelCheck::TestStoryBoard m_fixture;

private slots:
  // Runs once before the first test; the overlay test's image has this same size.
  void initTestCase() { m_fixture.setCanvasSize(QSize(200, 100)); }

  // The last row has an EaseOut of 30 in a 24-frame panel: its ease-out would begin at 24 - 30 - 1
  // = -7, before the motion itself starts.
  void matrixAtEveryFrame_data()
  {
    QTest::addColumn<int>("startOffset");
    QTest::addColumn<int>("endOffset");
    QTest::addColumn<int>("easeIn");
    QTest::addColumn<int>("easeOut");
    QTest::newRow("offsets 4 and 4") << 4 << 4 << 0 << 0;
    QTest::newRow("no offsets") << 0 << 0 << 0 << 0;
    QTest::newRow("eased") << 4 << 4 << 8 << 8;
    QTest::newRow("ease beyond offsets") << 2 << 3 << 0 << 30;
  }
  void matrixAtEveryFrame()
  {
    QFETCH(int, startOffset);
    QFETCH(int, endOffset);
    QFETCH(int, easeIn);
    QFETCH(int, easeOut);
    // With offsets 4 and 4, frames 0 to 4 hold the start, 5 to 19 move and 20 to 23 hold the end.
    const int duration = 24;
    TSmartPointerT<Layer> layer(movingLayer());
    layer->StartOffset = startOffset;
    layer->EndOffset = endOffset;
    layer->EaseIn = easeIn;
    layer->EaseOut = easeOut;
    QVERIFY(layer->isAnimated());

    // Lies below the pivot's first x of 29, so frame 0 passes the comparison.
    double previousX = -1;
    for (int frame = 0; frame < duration; ++frame) {
      const QTransform matrix = layer->getMatrixAtFrame(frame, duration);
      if (frame <= startOffset) {
        QVERIFY2(nearMatrix(matrix, layer->startPlacement.getMatrix()), qPrintable(QString::number(frame)));
      } else if (frame >= duration - endOffset) {
        QVERIFY2(nearMatrix(matrix, layer->endPlacement.getMatrix()), qPrintable(QString::number(frame)));
      } else {
        // Easing is counted from the panel's ends, not from the offsets. The "eased" row gives
        // start 4, ease-in until 8, ease-out from 15 and end 19.
        const double t = easeInOut(frame, startOffset, easeIn, duration - easeOut - 1, duration - endOffset - 1);
        const Placement expected = Placement::interpolate(layer->startPlacement, layer->endPlacement, t);
        QVERIFY2(nearMatrix(matrix, expected.getMatrix()), qPrintable(QString::number(frame)));
      }
      // The pivot travels forward without ever stepping back.
      const double x = matrix.map(QPointF(29, 29)).x();
      // Equality is allowed because held frames repeat the same position.
      QVERIFY2(x >= previousX, qPrintable(QString::number(frame)));
      previousX = x;
    }
    // The last moving frame already shows the end placement.
    QVERIFY(nearMatrix(layer->getMatrixAtFrame(duration - endOffset - 1, duration), layer->endPlacement.getMatrix()));
  }

  // The end frame comes to 24 + 2147483648 - 1 = 2147483671, above the int maximum of 2147483647,
  // so the calculation has to avoid plain int arithmetic. Ten frames of such a motion shift the
  // layer by about 100 * 10 / 2147483671, or 0.0000005 pixels, which is inside the tolerance of
  // 1e-6.
  void negativeOffsetsFromDamagedFileDoNotWrap()
  {
    TSmartPointerT<Layer> layer(movingLayer());
    layer->EndOffset = std::numeric_limits<int>::min();
    layer->EaseOut = std::numeric_limits<int>::min();
    // The motion would end two billion frames after the panel, so within it the layer has barely left.
    QVERIFY(nearMatrix(layer->getMatrixAtFrame(10, 24), layer->startPlacement.getMatrix(), 1e-6));
  }

  // Frame 5 of 0 to 10 gives t = 0.5, so the offset, scale and angle must each be halfway: 50, 2
  // and 0.5.
  void straightPathHalfway()
  {
    TSmartPointerT<Layer> layer(new Layer(false));
    layer->startPlacement = Placement(0, 0, 10, 10, 1, 1, 0);
    layer->endPlacement = Placement(100, 0, 10, 10, 3, 3, 1);
    // Without offsets or easing an 11-frame panel moves by a tenth per frame.
    const QTransform matrix = layer->getMatrixAtFrame(5, 11);
    QVERIFY(nearMatrix(matrix, Placement(50, 0, 10, 10, 2, 2, 0.5).getMatrix()));
  }

  // Offsets and easing alone do not animate a layer; the placements have to differ.
  void staticLayers()
  {
    TSmartPointerT<Layer> plain(new Layer(false));
    plain->StartOffset = 3;
    plain->EaseIn = 5;
    QVERIFY(!plain->isAnimated());
    for (int frame = 0; frame < 10; ++frame)
      QVERIFY(plain->getMatrixAtFrame(frame, 10).isIdentity());

    TSmartPointerT<Layer> still(new Layer(false));
    // Equal placements need not be the identity: the layer does not move, yet it must still be
    // shown shifted, scaled and turned.
    still->startPlacement = still->endPlacement = Placement(30, 5, 0, 0, 2, 2, 0.3);
    QVERIFY(!still->isAnimated());
    QVERIFY(still->hasEqualPlacements());
    for (int frame = 0; frame < 10; ++frame)
      QVERIFY(nearMatrix(still->getMatrixAtFrame(frame, 10), still->startPlacement.getMatrix()));
  }

  void curvedPathFollowsTheCurve()
  {
    TSmartPointerT<Layer> layer(new Layer(false));
    layer->bbox = QRect(QPoint(0, 0), QPoint(20, 20));
    layer->startPlacement = Placement(0, 0, 10, 10, 1, 1, 0);
    layer->endPlacement = Placement(100, 0, 10, 10, 1, 1, 0);
    layer->hasLinearPath = false;
    // The pivot starts at (10, 10) and ends at (110, 10); the control point pulls it down.
    layer->curveControlPoint = QPointF(60, 90);
    // Given in the layer's own coordinates; the matrix maps it onto the canvas.
    const QPointF pivot(10, 10);
    // At t = 0.5 a quadratic curve is at P0/4 + C/2 + P2/4.
    const QPointF halfway = QPointF(10, 10) / 4 + QPointF(60, 90) / 2 + QPointF(110, 10) / 4;
    // The expected point is (2.5 + 30 + 27.5, 2.5 + 45 + 2.5) = (60, 50), while a straight path
    // would give y = 10.
    QVERIFY(nearPoint(layer->getMatrixAtFrame(5, 11).map(pivot), halfway));

    // A control point on the straight line keeps the layer on that line.
    layer->curveControlPoint = QPointF(35, 10);
    for (int frame = 1; frame < 10; ++frame)
      QVERIFY(std::fabs(layer->getMatrixAtFrame(frame, 11).map(pivot).y() - 10) < 1e-9);
    QVERIFY(nearPoint(layer->getMatrixAtFrame(10, 11).map(pivot), QPointF(110, 10)));
  }

  // The limit of 8 is exclusive. The path is horizontal at y = 10, so the vertical shift is the
  // distance itself.
  void controlPointOnPath_data()
  {
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("onPath");
    QTest::newRow("on the line") << 0.0 << true;
    QTest::newRow("7.9 above") << -7.9 << true;
    QTest::newRow("7.9 below") << 7.9 << true;
    QTest::newRow("8 below") << 8.0 << false;
    QTest::newRow("beyond the ends, on the line") << 0.0 << true;
  }
  void controlPointOnPath()
  {
    QFETCH(double, distance);
    QFETCH(bool, onPath);
    TSmartPointerT<Layer> layer(new Layer(false));
    layer->startPlacement = Placement(0, 0, 10, 10, 1, 1, 0);
    layer->endPlacement = Placement(100, 0, 10, 10, 1, 1, 0);
    // This row puts the point at x = 500, far past the end at 110. It still counts as on the path
    // because the distance is taken to the endless line, not to the segment.
    const bool beyond = QByteArray(QTest::currentDataTag()).startsWith("beyond");
    layer->curveControlPoint = QPointF(beyond ? 500 : 60, 10 + distance);
    QCOMPARE(layer->isControlPointOnPath(), onPath);
  }

  void resetAnimation()
  {
    TSmartPointerT<Layer> layer(movingLayer());
    layer->StartOffset = 2;
    layer->EndOffset = 3;
    layer->EaseIn = 4;
    layer->EaseOut = 5;
    layer->hasLinearPath = false;
    layer->curveControlPoint = QPointF(5, 5);
    // Every value is first moved off its reset state, so that a reset which skips one is noticed.
    layer->currentMatrixPos = EndMatrix;
    layer->resetAnimation();
    QVERIFY(!layer->isAnimated());
    QVERIFY(layer->startPlacement.getMatrix().isIdentity());
    QVERIFY(layer->endPlacement.getMatrix().isIdentity());
    QCOMPARE(layer->startPlacement.centerX, 29.0);
    QCOMPARE(layer->endPlacement.centerY, 29.0);
    QCOMPARE(layer->currentMatrixPos, int(StartMatrix));
    QVERIFY(layer->hasLinearPath);
    QCOMPARE(layer->EaseIn, 0);
    QCOMPARE(layer->EaseOut, 0);
    QCOMPARE(layer->curveControlPoint, QPointF(0, 0));
    // The offsets outlive a reset; only the motion, its easing and its curve are cleared.
    QCOMPARE(layer->StartOffset, 2);
    QCOMPARE(layer->EndOffset, 3);
  }

  void motionPathOverlay()
  {
    TSmartPointerT<Sketch> sketch(new Sketch(nullptr));
    sketch->addLayer(new Layer(true));
    Layer *still = new Layer(false);
    still->bbox = QRect(QPoint(20, 20), QPoint(39, 39));
    // The placements differ, so the layer counts as animated, but the centres 29.2 and 29.3 both
    // round to 29.
    still->startPlacement = Placement(0.2, 0, 29, 29, 1, 1, 0);
    still->endPlacement = Placement(0.3, 0, 29, 29, 1, 1, 0);
    sketch->addLayer(still);
    QVERIFY(still->isAnimated());
    Layer *moving = movingLayer();
    sketch->addLayer(moving);

    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before pixels are read and before the next painter opens
      // on the same image.
      QPainter painter(&image);
      // The centre lands on the same integer point at start and end: nothing is drawn.
      still->drawMotionPath(&painter, sketch.getPointer());
    }
    QCOMPARE(image.pixel(80, 29), qRgba(0, 0, 0, 0));
    {
      QPainter painter(&image);
      moving->drawMotionPath(&painter, sketch.getPointer());
    }
    // The dashed line runs along y = 29 from x 29 to 129; the head ends at the end point.
    int bluePixels = 0;
    // Of the 101 pixels, a solid line would colour nearly all and a missing one none; 31 to 89
    // blue ones show dashes.
    for (int x = 29; x <= 129; ++x)
      if (qBlue(image.pixel(x, 29)) > 200 && qRed(image.pixel(x, 29)) < 50)
        ++bluePixels;
    QVERIFY(bluePixels > 30 && bluePixels < 90);
    // Four pixels before the tip at 129, so inside the arrow head, where no dash gap may show.
    QCOMPARE(qAlpha(image.pixel(125, 29)), 255);
    QCOMPARE(qAlpha(image.pixel(10, 90)), 0);
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output must be included here or
// its meta-object would be missing at link time.
QTEST_MAIN(TestLayerAnimation)
#include "tst_layeranimation.moc"
