/*
 * Checks the geometry, hit testing, text layout, painting and copying of a canvas arrow against
 * values worked out by hand. Each test builds its own arrows, so no state passes from one test to
 * the next, and the slots ending in _data supply the rows that their namesakes fetch. The shape is
 * read through the point getters and outline(), while the painting tests render into a small image
 * and count its dark pixels. Handle tests depend on order, because drawing the handles stores the
 * zoom that later hit tests use.
 */
#include "arrow.h"
#include "modelcheck.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <cmath>
#include <memory>

using ModelCheck::nearPoint;

namespace
{
// The arrows are owned here only for the test's length; the count starts at 0, so hold one reference.
std::unique_ptr<Arrow, void (*)(Arrow *)> held(Arrow *arrow)
{
  // Lifts the count from 0 to 1. The deleter gives that reference back with release() instead of
  // deleting, so the arrow's own count decides when it goes.
  arrow->addRef();
  return {arrow, [](Arrow *a) { a->release(); }};
}

int darkPixels(const QImage &image)
{
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Blue is not tested. White and the gold fill (255, 215, 0) both fail on red, so neither
      // counts as dark.
      if (qAlpha(p) > 200 && qRed(p) < 60 && qGreen(p) < 60)
        ++count;
    }
  return count;
}

QImage rendered(Arrow &arrow)
{
  QImage image(160, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  // Puts the arrow's origin at pixel (30, 40). An arrow 100 long with a head reaching 20 to each
  // side then covers x 30 to 130 and y 20 to 60, inside the 160 x 80 image.
  painter.translate(30, 40);
  arrow.paint(&painter, true);
  return image;
}
}

// An arrow from (0, 0) to (100, 0) keeps the expected numbers readable: y is the distance from the
// axis, and 100 - x is the distance behind the tip.
class TestArrow : public QObject
{
  Q_OBJECT

private slots:
  void outlineOfStraightArrow()
  {
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    QCOMPARE(arrow.getType(), int(ArrowType));
    QCOMPARE(arrow.getMid(), QPointF(50, 0));
    QCOMPARE(arrow.getStartWidth(), 10.0);
    QCOMPARE(arrow.getEndWidth(), 10.0);
    // The edge is kept relative to the tip: 20 back and 20 across. That puts the neck at (80, 0)
    // and the head's corners at (80, 20) and (80, -20).
    QCOMPARE(arrow.getEdge(), QPointF(-20, -20));
    QVERIFY(nearPoint(arrow.getNeck(), QPointF(80, 0)));
    QVERIFY(nearPoint(arrow.getStartLeft(), QPointF(0, 10)));
    QVERIFY(nearPoint(arrow.getStartRight(), QPointF(0, -10)));
    QVERIFY(nearPoint(arrow.getHeadLeft(), QPointF(80, 20)));
    QVERIFY(nearPoint(arrow.getHeadRight(), QPointF(80, -20)));
    QVERIFY(nearPoint(arrow.getEndLeft(), QPointF(80, 10)));
    QVERIFY(nearPoint(arrow.getMidLeft(), QPointF(50, 10)));
    const QPolygonF outline = arrow.outline();
    QCOMPARE(outline.size(), 106);
    QVERIFY(nearPoint(outline.at(0), arrow.getStartRight()));
    QVERIFY(nearPoint(outline.at(1), arrow.getStartLeft()));
    // The start-left corner comes twice, at 1 and again at 2, where the left side begins; that
    // side reaches the neck at 51 and the tip is at 53.
    QVERIFY(nearPoint(outline.at(2), arrow.getStartLeft()));
    QVERIFY(nearPoint(outline.at(51), arrow.getEndLeft()));
    QVERIFY(nearPoint(outline.at(53), QPointF(100, 0)));
    QVERIFY(nearPoint(outline.last(), arrow.getStartRight()));
    QCOMPARE(arrow.getTextAngle(), 90);
    QVERIFY(arrow.contains(QPoint(50, 0)));
    QVERIFY(arrow.contains(QPoint(95, 0)));
    // 15 is outside the shaft, which reaches 10 from the axis, though it would be inside the wider
    // head.
    QVERIFY(!arrow.contains(QPoint(50, 15)));
    QCOMPARE(arrow.boundingRect(), QRectF(0, -20, 100, 40));

    Arrow back(QPointF(100, 0), QPointF(0, 0));
    QCOMPARE(back.getTextAngle(), -90);
    QVERIFY(back.isTextReversed());
  }

  void degenerateHead()
  {
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    // With the middle on the tip, the last stretch has no length and so no direction. The head
    // must collapse onto the tip, with the same number of points and no NaN or infinity from
    // dividing by zero.
    arrow.setMid(QPointF(100, 0));
    QCOMPARE(arrow.getHeadLeft(), QPointF(100, 0));
    QCOMPARE(arrow.getHeadRight(), QPointF(100, 0));
    QCOMPARE(arrow.outline().size(), 106);
    for (const QPointF &p : arrow.outline())
      QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
  }

  void startWidthHandle_data()
  {
    QTest::addColumn<QPointF>("dragTo");
    QTest::addColumn<double>("width");
    // Only the distance on the start-left side counts, not the 30 along the arrow. A drag to the
    // other side or closer than 1 leaves the width at 10.
    QTest::newRow("outwards") << QPointF(30, 15) << 15.0;
    QTest::newRow("other side") << QPointF(30, -15) << 10.0;
    QTest::newRow("closer than 1") << QPointF(30, 0.5) << 10.0;
  }
  void startWidthHandle()
  {
    QFETCH(QPointF, dragTo);
    QFETCH(double, width);
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    arrow.setStartWidthAt(dragTo);
    QCOMPARE(arrow.getStartWidth(), width);
    QVERIFY(nearPoint(arrow.getStartLeft(), QPointF(0, width)));
  }

  void endWidthHandle_data()
  {
    QTest::addColumn<QPointF>("dragTo");
    QTest::addColumn<double>("width");
    // Unlike the start width, the end width takes the distance on either side, so -12 gives 12. It
    // is held between 1 and the head's own 20: 40 becomes 20, and 0.2 becomes 1.
    QTest::newRow("inside the head") << QPointF(90, -12) << 12.0;
    QTest::newRow("beyond the head") << QPointF(90, 40) << 20.0;
    QTest::newRow("onto the axis") << QPointF(90, 0.2) << 1.0;
  }
  void endWidthHandle()
  {
    QFETCH(QPointF, dragTo);
    QFETCH(double, width);
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    arrow.setEndWidthAt(dragTo);
    QCOMPARE(arrow.getEndWidth(), width);
  }

  void headHandle()
  {
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    arrow.setEdgeAt(QPointF(70, 25));
    // 70 - 100 gives -30 along the arrow, and the 25 across is stored as -25; both parts stay
    // negative.
    QVERIFY(nearPoint(arrow.getEdge(), QPointF(-30, -25)));
    // In front of the tip the head keeps a minimal length.
    arrow.setEdgeAt(QPointF(120, 10));
    QVERIFY(nearPoint(arrow.getEdge(), QPointF(-0.001, -10)));
    // Across the axis the head keeps a minimum too: y = -5 is on the far side, so the second part
    // stops at -0.001 while the first is 90 - 100 = -10.
    arrow.setEdgeAt(QPointF(90, -5));
    QVERIFY(nearPoint(arrow.getEdge(), QPointF(-10, -0.001)));
  }

  void fileSetters()
  {
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    arrow.setStartWidth(0.5);
    // A start width below 1 is ignored, whereas an end width of 0 is raised to 1 further down.
    QCOMPARE(arrow.getStartWidth(), 10.0);
    arrow.setEdge(QPointF(-5, -6));
    // The limit comes from the edge set just before: the head reaches 6 across, so 30 is cut to 6.
    arrow.setEndWidth(30);
    QCOMPARE(arrow.getEndWidth(), 6.0);
    arrow.setEndWidth(0);
    QCOMPARE(arrow.getEndWidth(), 1.0);
  }

  void handleUnderPoint()
  {
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    QCOMPARE(arrow.getHandleAt(QPointF(0.4, 0.2)), ArrowStartHandle);
    QCOMPARE(arrow.getHandleAt(QPointF(50, 0)), ArrowMidHandle);
    QCOMPARE(arrow.getHandleAt(QPointF(100, 3)), ArrowEndHandle);
    QCOMPARE(arrow.getHandleAt(QPointF(0, 10)), ArrowStartWidthHandle);
    QCOMPARE(arrow.getHandleAt(QPointF(80, 10)), ArrowEndWidthHandle);
    QCOMPARE(arrow.getHandleAt(QPointF(80, 20)), ArrowEdgeHandle);
    QCOMPARE(arrow.getHandleAt(QPointF(30, 30)), NoArrowHandle);

    // At zoom 2 the squares are 4 canvas units wide.
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Drawing stores the zoom for the hit tests after it. The reach shrinks to 2.5, so the point 3
    // from the tip, a hit before, now misses, and the one 2 away still hits.
    arrow.drawHandles(&painter, 2.0);
    QCOMPARE(arrow.getHandleSize(), 2.5);
    QCOMPARE(arrow.getHandleAt(QPointF(100, 3)), NoArrowHandle);
    QCOMPARE(arrow.getHandleAt(QPointF(100, 2)), ArrowEndHandle);

    // During a drag the stored zoom is frozen: drawing at 4 leaves it at 2.
    arrow.dragging = true;
    arrow.drawHandles(&painter, 4.0);
    QCOMPARE(arrow.getZoom(), 2.0);
  }

  void textFollowsTheCurve_data()
  {
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::newRow("to the right") << QPointF(0, 0) << QPointF(300, 0);
    QTest::newRow("to the left") << QPointF(300, 0) << QPointF(0, 0);
  }
  void textFollowsTheCurve()
  {
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    Arrow arrow(start, end);
    arrow.setMid(QPointF(150, 80));
    arrow.ArrowText = QStringLiteral("PAN");
    QFont font;
    font.setPixelSize(arrow.getTextPixelSize());
    const QFontMetricsF metrics(font);
    const QList<ArrowGlyph> glyphs = arrow.layoutText(metrics);
    QCOMPARE(glyphs.size(), 3);
    QPainterPath path(arrow.getStart());
    // The text's curve is rebuilt independently, with the middle as control point, and ends at the
    // neck, not the tip.
    path.quadTo(arrow.getMid(), arrow.getNeck());
    for (int i = 0; i < glyphs.size(); ++i) {
      QCOMPARE(glyphs.at(i).character, QStringLiteral("PAN").at(i));
      // Each glyph stands on the curve, whichever way the arrow points.
      double closest = 1e9;
      // The curve is about 300 long, so 1000 steps put the samples about 0.3 apart, fine enough
      // for the 0.5 tolerance.
      for (int k = 0; k <= 1000; ++k)
        closest = std::min(closest, QLineF(path.pointAtPercent(k / 1000.0), glyphs.at(i).position).length());
      QVERIFY(closest < 0.5);
      // The text reads left to right in both directions.
      if (i > 0)
        QVERIFY(glyphs.at(i).position.x() > glyphs.at(i - 1).position.x());
    }
    // The text is centred on the curve's middle.
    const double middleX = path.pointAtPercent(0.5).x();
    QVERIFY(glyphs.first().position.x() < middleX && glyphs.last().position.x() > middleX - 1);
  }

  void longTextIsElided()
  {
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    arrow.ArrowText = QStringLiteral("A RATHER LONG CAMERA DIRECTION");
    QFont font;
    font.setPixelSize(arrow.getTextPixelSize());
    const QFontMetricsF metrics(font);
    const QList<ArrowGlyph> glyphs = arrow.layoutText(metrics);
    QVERIFY(glyphs.size() < arrow.ArrowText.size());
    // The last glyph is the ellipsis character, which shows that the text was shortened and not
    // merely cut off.
    QCOMPARE(glyphs.last().character, QChar(0x2026));
  }

  void borderlessArrowHasNoOutline()
  {
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    // Letters are dark as well, so the text is cleared to leave the border as the only source of
    // dark pixels.
    arrow.ArrowText.clear();
    arrow.BorderSize = 2;
    const int withBorder = darkPixels(rendered(arrow));
    arrow.BorderSize = 0;
    const QImage image = rendered(arrow);
    QCOMPARE(darkPixels(image), 0);
    QVERIFY(withBorder > 100);
    // Canvas point (50, 0), in the middle of the shaft, shifted by the painter's offset.
    QCOMPARE(image.pixelColor(30 + 50, 40), QColor(255, 215, 0));

    arrow.ArrowText = QStringLiteral("OUT");
    QVERIFY(darkPixels(rendered(arrow)) > 10);
  }

  void cloneAndTranslate()
  {
    Arrow arrow(QPointF(0, 0), QPointF(100, 0));
    // A bent middle and changed head, width, text and border would show up a copy rebuilt from the
    // two end points alone.
    arrow.setMid(QPointF(40, 30));
    arrow.setEdgeAt(QPointF(75, 25));
    arrow.setStartWidthAt(QPointF(-10, 14));
    arrow.ArrowText = QStringLiteral("IN");
    arrow.BorderSize = 3;
    auto copy = held(static_cast<Arrow *>(arrow.clone()));
    QCOMPARE(copy->getType(), int(ArrowType));
    QCOMPARE(copy->getMid(), arrow.getMid());
    QCOMPARE(copy->getEdge(), arrow.getEdge());
    QCOMPARE(copy->getStartWidth(), arrow.getStartWidth());
    QCOMPARE(copy->ArrowText, QStringLiteral("IN"));
    QCOMPARE(copy->BorderSize, 3);
    QCOMPARE(copy->getFillColor(), arrow.getFillColor());
    QCOMPARE(copy->outline(), arrow.outline());
    QCOMPARE(copy->getTextAngle(), arrow.getTextAngle());

    copy->translate(QPointF(-200, 10));
    QCOMPARE(copy->getStart(), QPointF(-200, 10));
    QCOMPARE(copy->getEnd(), QPointF(-100, 10));
    QCOMPARE(copy->getTextAngle(), arrow.getTextAngle());
    QVERIFY(nearPoint(copy->outline().at(5), arrow.outline().at(5) + QPointF(-200, 10)));
    // Moving the copy must leave the original where it was.
    QCOMPARE(arrow.getStart(), QPointF(0, 0));
  }
};

// Creates the application object that font metrics and text painting need before any test runs.
QTEST_MAIN(TestArrow)
#include "tst_arrow.moc"
