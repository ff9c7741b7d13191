#include "brushstamp.h"
#include "strokebuffer.h"
#include "thickstrokepainter.h"

#include <QPainter>
#include <QTest>

#include <vector>

namespace
{

const QSize kCanvas(160, 130);

QImage transparentLayer()
{
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A path that runs right along y = 60, turns up and back, and comes down through x = 80, crossing itself at
// (80, 60); sampled every few units like pointer moves.
std::vector<QPointF> crossingPath()
{
  const QPointF corners[] = {{20, 60}, {140, 60}, {140, 20}, {80, 20}, {80, 110}};
  std::vector<QPointF> points;
  for (int i = 0; i + 1 < 5; ++i) {
    const QLineF leg(corners[i], corners[i + 1]);
    const int steps = int(leg.length() / 6);
    for (int s = 0; s < steps; ++s)
      points.push_back(leg.pointAt(double(s) / steps));
  }
  points.push_back(corners[4]);
  return points;
}

// Paints a stroke the way a stamp tool does, a straight first piece and then curves from midpoint to
// midpoint, and composites every piece at once. With opacity 1 the stamps go straight onto the layer.
void paintStroke(StrokeBuffer &strokes, QImage &layer, const QImage &stamp, const std::vector<QPointF> &points,
                 double opacity, bool erase, bool background, const QTransform &sketchToLayer = QTransform())
{
  std::vector<TThickPoint> samples{TThickPoint(points[0].x(), points[0].y(), 255)};
  for (size_t i = 1; i < points.size(); ++i) {
    const TThickPoint last = samples.back();
    const TThickPoint p(points[i].x(), points[i].y(), 255);
    samples.push_back(TThickPoint((last.x + p.x) / 2, (last.y + p.y) / 2, 255));
    samples.push_back(p);
    QImage &target = opacity < 1.0 ? strokes.image() : layer;
    QRect touched;
    {
      QPainter painter(&target);
      if (erase && opacity >= 1.0 && !background)
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      painter.setTransform(sketchToLayer);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      const size_t n = samples.size();
      if (n == 3)
        paintStampSegment(&painter, stamp, samples[0], samples[1], &touched, false);
      else
        paintStampCurve(&painter, stamp, samples[n - 4], samples[n - 3], samples[n - 2], &touched, false);
    }
    strokes.composite(layer, sketchToLayer, touched, opacity, erase, background);
  }
}

int alphaAt(const QImage &image, int x, int y)
{
  return qAlpha(image.pixel(x, y));
}

} // namespace

class TestStrokeBuffer : public QObject
{
  Q_OBJECT

private slots:
  void translucentStrokeKeepsOneAlpha();
  void translucentStrokeOverPaint();
  void endClearsTheBufferAndStrokesStack();
  void layerOfAnotherSizeReadsTransparent();
  void compositeTouchesOnlyTheMovedLayersPixels();
  void eraser_data();
  void eraser();
  void airbrushBuildsUp();
  void clearLayerKeepsNoCopy_data();
  void clearLayerKeepsNoCopy();
};

// Where a 50 % stroke crosses itself it must stay 50 %, like everywhere else along it.
void TestStrokeBuffer::translucentStrokeKeepsOneAlpha()
{
  StrokeBuffer strokes;
  strokes.reset(kCanvas);
  QImage layer = transparentLayer();
  strokes.setSnapshot(layer);
  paintStroke(strokes, layer, BrushStamp::paintBrush(16, Qt::black), crossingPath(), 0.5, false, false);

  const int crossing = alphaAt(layer, 80, 60);
  QVERIFY(qAbs(crossing - 128) <= 1);
  QCOMPARE(alphaAt(layer, 40, 60), crossing);
  QCOMPARE(alphaAt(layer, 80, 95), crossing);
  QCOMPARE(alphaAt(layer, 140, 40), crossing);
  QCOMPARE(alphaAt(layer, 10, 120), 0);

  // Painting the same pieces straight onto a layer at half opacity does build up where they overlap:
  // the difference this buffer exists for.
  QImage direct = transparentLayer();
  {
    QPainter painter(&direct);
    painter.setOpacity(0.5);
    const QImage stamp = BrushStamp::paintBrush(16, Qt::black);
    for (const QPointF &p : crossingPath())
      painter.drawImage(p - QPointF(8, 8), stamp);
  }
  QVERIFY(alphaAt(direct, 80, 60) > crossing + 40);
}

void TestStrokeBuffer::translucentStrokeOverPaint()
{
  QImage layer = transparentLayer();
  QPainter(&layer).fillRect(QRect(60, 40, 60, 40), Qt::red);
  StrokeBuffer strokes;
  strokes.reset(kCanvas);
  strokes.setSnapshot(layer);
  paintStroke(strokes, layer, BrushStamp::paintBrush(16, Qt::black), crossingPath(), 0.5, false, false);

  const QRgb overRed = layer.pixel(80, 60);
  QCOMPARE(qAlpha(overRed), 255);
  QVERIFY(qAbs(qRed(overRed) - 128) <= 1);
  QCOMPARE(layer.pixel(100, 60), overRed);
  QCOMPARE(layer.pixel(115, 75), qRgb(255, 0, 0));
}

void TestStrokeBuffer::endClearsTheBufferAndStrokesStack()
{
  StrokeBuffer strokes;
  strokes.reset(kCanvas);
  QImage layer = transparentLayer();
  strokes.setSnapshot(layer);
  const QImage stamp = BrushStamp::paintBrush(16, Qt::black);
  paintStroke(strokes, layer, stamp, crossingPath(), 0.5, false, false);
  QVERIFY(strokes.dirtyRect().contains(QRect(20, 20, 120, 90)));
  QVERIFY(!strokes.dirtyRect().contains(QRect(QPoint(0, 0), kCanvas)));

  strokes.end(QTransform());
  QVERIFY(strokes.dirtyRect().isNull());
  strokes.begin(layer.size());
  QCOMPARE(strokes.before(layer, layer.rect()), layer);
  QImage clear = transparentLayer();
  QCOMPARE(strokes.image(), clear);

  // A second stroke is a new coat: over the first it builds up to 75 %.
  paintStroke(strokes, layer, stamp, {QPointF(40, 40), QPointF(40, 80)}, 0.5, false, false);
  QVERIFY(qAbs(alphaAt(layer, 40, 60) - 191) <= 2);
  QVERIFY(qAbs(alphaAt(layer, 30, 60) - 128) <= 1);
}

// The earlier pixels are only ever read where they were kept: a layer that is not the size the stroke began on
// has none to keep, and reads back transparent even where an earlier stroke's pixels lay in memory.
void TestStrokeBuffer::layerOfAnotherSizeReadsTransparent()
{
  StrokeBuffer strokes;
  QImage opaque(kCanvas, QImage::Format_ARGB32_Premultiplied);
  opaque.fill(Qt::red);
  for (int i = 0; i < 3; ++i) {
    strokes.setSnapshot(opaque);
    QCOMPARE(strokes.before(opaque, QRect(10, 10, 40, 30)), opaque.copy(10, 10, 40, 30));
    strokes.end(QTransform());
  }
  strokes.begin(kCanvas);
  const QImage other = opaque.copy(0, 0, 100, 100);
  QImage transparent(130, 90, QImage::Format_ARGB32_Premultiplied);
  transparent.fill(Qt::transparent);
  QCOMPARE(strokes.before(other, QRect(0, 0, 130, 90)), transparent);
}

// A moved layer is painted in its own pixels: the composite must restore and draw there, and report the
// repaint rectangle in sketch coordinates clipped to the layer.
void TestStrokeBuffer::compositeTouchesOnlyTheMovedLayersPixels()
{
  const QTransform sketchToLayer = QTransform::fromTranslate(-30, -10);
  StrokeBuffer strokes;
  strokes.reset(kCanvas);
  QImage layer = transparentLayer();
  strokes.setSnapshot(layer);
  paintStroke(strokes, layer, BrushStamp::paintBrush(16, Qt::black), {QPointF(60, 50), QPointF(100, 50)}, 0.5, false,
              false, sketchToLayer);
  QVERIFY(qAbs(alphaAt(layer, 50, 40) - 128) <= 1);
  QCOMPARE(alphaAt(layer, 80, 50), 0);

  const QImage before = layer;
  const QRect repaint = strokes.composite(layer, sketchToLayer, QRect(170, 120, 40, 40), 0.5, false, false);
  QCOMPARE(repaint, QRect(170, 120, 20, 20));
  QCOMPARE(layer, before);
}

void TestStrokeBuffer::eraser_data()
{
  QTest::addColumn<double>("opacity");
  QTest::addColumn<bool>("background");
  QTest::addColumn<QRgb>("onPath");
  QTest::newRow("full strength removes the paint") << 1.0 << false << qRgba(0, 0, 0, 0);
  QTest::newRow("half strength keeps half, also where the stroke crosses") << 0.5 << false << qRgba(128, 0, 0, 128);
  QTest::newRow("background stays opaque under white") << 0.5 << true << qRgba(255, 128, 128, 255);
}

void TestStrokeBuffer::eraser()
{
  QFETCH(double, opacity);
  QFETCH(bool, background);
  QFETCH(QRgb, onPath);

  QImage layer = transparentLayer();
  layer.fill(Qt::red);
  StrokeBuffer strokes;
  strokes.reset(kCanvas);
  strokes.setSnapshot(layer);
  paintStroke(strokes, layer, BrushStamp::eraser(16), crossingPath(), opacity, true, background);

  for (const QPoint &p : {QPoint(80, 60), QPoint(40, 60), QPoint(80, 95)}) {
    const QRgb pixel = layer.pixel(p);
    QVERIFY2(qAbs(qAlpha(pixel) - qAlpha(onPath)) <= 1 && qAbs(qRed(pixel) - qRed(onPath)) <= 1 &&
                 qAbs(qGreen(pixel) - qGreen(onPath)) <= 1,
             qPrintable(QStringLiteral("%1,%2: %3").arg(p.x()).arg(p.y()).arg(pixel, 8, 16)));
  }
  QCOMPARE(layer.pixel(10, 120), qRgb(255, 0, 0));
}

// The airbrush's faint stamps add up: more passes over a spot give more paint, never past full.
void TestStrokeBuffer::airbrushBuildsUp()
{
  const QImage stamp = BrushStamp::airBrush(24, Qt::black);
  QImage layer = transparentLayer();
  QPainter painter(&layer);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QRect touched;
  paintStamp(&painter, stamp, TThickPoint(80, 60, 255), &touched, false);
  const int once = alphaAt(layer, 80, 60);
  QVERIFY(qAbs(once - 51) <= 3);

  paintStampSegment(&painter, stamp, TThickPoint(50, 60, 255), TThickPoint(110, 60, 255), &touched, false);
  const int pass = alphaAt(layer, 80, 60);
  QVERIFY(pass > 2 * once);
  paintStampSegment(&painter, stamp, TThickPoint(50, 60, 255), TThickPoint(110, 60, 255), &touched, false);
  QVERIFY(alphaAt(layer, 80, 60) > pass);
  for (int i = 0; i < 20; ++i)
    paintStampSegment(&painter, stamp, TThickPoint(50, 60, 255), TThickPoint(110, 60, 255), &touched, false);
  QVERIFY(alphaAt(layer, 80, 60) <= 255);
  QVERIFY(alphaAt(layer, 80, 60) > 240);
}

void TestStrokeBuffer::clearLayerKeepsNoCopy_data()
{
  QTest::addColumn<double>("opacity");
  QTest::addColumn<QTransform>("sketchToLayer");
  QTest::newRow("50 %") << 0.5 << QTransform();
  QTest::newRow("20 %") << 0.2 << QTransform();
  QTest::newRow("50 %, layer moved") << 0.5 << QTransform::fromTranslate(-30, -10);
}

// A stroke on a layer known to hold nothing before it keeps no copy of the layer, yet paints the same pixels and
// gives the same earlier pixels for its undo as a stroke that keeps one.
void TestStrokeBuffer::clearLayerKeepsNoCopy()
{
  QFETCH(double, opacity);
  QFETCH(QTransform, sketchToLayer);
  const QImage stamp = BrushStamp::paintBrush(16, Qt::black);
  StrokeBuffer keeping;
  keeping.reset(kCanvas);
  keeping.begin(kCanvas);
  QImage kept = transparentLayer();
  paintStroke(keeping, kept, stamp, crossingPath(), opacity, false, false, sketchToLayer);
  StrokeBuffer clear;
  clear.reset(kCanvas);
  clear.begin(kCanvas, true);
  QImage cleared = transparentLayer();
  paintStroke(clear, cleared, stamp, crossingPath(), opacity, false, false, sketchToLayer);

  QVERIFY(cleared != transparentLayer());
  QCOMPARE(cleared, kept);
  const QRect all(QPoint(0, 0), kCanvas);
  QCOMPARE(clear.before(cleared, all), transparentLayer());
  QCOMPARE(clear.before(cleared, QRect(40, 30, 50, 40)), keeping.before(kept, QRect(40, 30, 50, 40)));
  // Nothing is read from the layer: what it holds now is not what was there before the stroke.
  QImage painted(kCanvas, QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::red);
  QCOMPARE(clear.before(painted, all), transparentLayer());
}

QTEST_MAIN(TestStrokeBuffer)
#include "tst_strokebuffer.moc"
