/*
 * Tests the functions that paint a stroke piece by piece, in two ways. Some tests paint into a
 * real image and measure pixels: which ones changed, how much alpha a column holds, whether two
 * ways of painting agree. The others paint on a device whose engine draws nothing and only notes
 * stamps and lines, so that spacing and width can be compared with exact numbers. There the
 * painter lives in an inner block, so painting has ended before the notes are read.
 */
#include "brushstamp.h"
#include "thickstrokepainter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <vector>

namespace
{

// Records what the stroke functions ask of a painter: where each stamp lands and at what scale, and every
// pen line with its width, all in device coordinates.
class RecordingEngine : public QPaintEngine
{
public:
  struct Stamp
  {
    QPointF centre;
    double width;
  };
  struct Line
  {
    QLineF line;
    // The pen's own width, to which the transform is not applied; the tests that read it paint
    // without a transform.
    double width;
  };

  // With every feature claimed, QPainter passes transforms and images on as they are instead of
  // emulating them first, which would change what gets recorded.
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  // QPainter reports state only when it has changed, with flags for the parts concerned. The last
  // transform and pen are therefore kept for the drawing calls that follow.
  void updateState(const QPaintEngineState &state) override
  {
    if (state.state() & DirtyTransform)
      m_transform = state.transform();
    if (state.state() & DirtyPen)
      m_pen = state.pen();
  }
  void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
  {
    // m11 alone gives the width on the device, which is right as long as the transform scales and
    // moves but does not rotate.
    stamps.push_back({m_transform.map(r.center()), m_transform.m11() * r.width()});
  }
  // Recorded like an image, so the tests don't depend on which of the two the stroke functions
  // draw.
  void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override
  {
    stamps.push_back({m_transform.map(r.center()), m_transform.m11() * r.width()});
  }
  void drawLines(const QLineF *lines, int count) override
  {
    // The parameter hides the member of the same name, hence the this-> in the loop.
    for (int i = 0; i < count; ++i)
      this->lines.push_back({m_transform.map(lines[i]), m_pen.widthF()});
  }

  std::vector<Stamp> stamps;
  std::vector<Line> lines;

private:
  QTransform m_transform;
  QPen m_pen;
};

class RecordingDevice : public QPaintDevice
{
public:
  QPaintEngine *paintEngine() const override { return &engine; }
  // Mutable because paintEngine is const yet has to hand out a pointer through which the painter
  // changes the engine.
  mutable RecordingEngine engine;

protected:
  // The answers agree with one another: 1000 pixels over 264 mm are 1000 / 264 * 25.4, about 96
  // dots per inch, the value the default branch gives for the resolution queries.
  int metric(PaintDeviceMetric metric) const override
  {
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
      return 1000;
    case PdmWidthMM:
    case PdmHeightMM:
      return 264;
    case PdmDepth:
      return 32;
    case PdmNumColors:
      return INT_MAX;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      // This metric is the pixel ratio multiplied by Qt's fixed scale, so a ratio of 1 is the
      // scale itself.
      return int(QPaintDevice::devicePixelRatioFScale());
    default:
      return 96;
    }
  }
};

enum class Piece
{
  PenSegment,
  PenCurve,
  Stamp,
  StampSegment,
  StampCurve
};

QImage transparentImage(int side)
{
  // A new QImage holds undefined pixels, so it must be filled before alpha is read from it or
  // painted over it.
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QPen pencilPen(int width)
{
  // A square cap reaches half the pen's width beyond each end of a line, and the reported
  // rectangle has to include that.
  return QPen(QBrush(Qt::black), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Paints one piece the way the raster tools prepare their painter.
QRect paintPiece(QImage &image, Piece piece, const QImage &stamp, const TThickPoint &a, const TThickPoint &c,
                 const TThickPoint &b, bool scaleByPressure, int penWidth = 4)
{
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setPen(pencilPen(penWidth));
  // Starts null, so what is returned comes from this one piece alone. A segment leaves c unused,
  // and a single stamp uses only b.
  QRect touched;
  switch (piece) {
  case Piece::PenSegment:
    paintPenSegment(&painter, a, b, &touched);
    break;
  case Piece::PenCurve:
    paintPenCurve(&painter, a, c, b, &touched);
    break;
  case Piece::Stamp:
    paintStamp(&painter, stamp, b, &touched, scaleByPressure);
    break;
  case Piece::StampSegment:
    paintStampSegment(&painter, stamp, a, b, &touched, scaleByPressure);
    break;
  case Piece::StampCurve:
    paintStampCurve(&painter, stamp, a, c, b, &touched, scaleByPressure);
    break;
  }
  return touched;
}

// The bounding rectangle of all differing pixels, null when there are none. Both images must have
// the same size, since before is read at after's coordinates.
QRect changedPixels(const QImage &before, const QImage &after)
{
  QRect changed;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y))
        changed |= QRect(x, y, 1, 1);
  return changed;
}

// Adds up a column's alpha as parts of a whole pixel, so a half covered pixel counts about 0.5.
double columnCoverage(const QImage &image, int x)
{
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    sum += qAlpha(image.pixel(x, y)) / 255.0;
  return sum;
}

} // namespace

// Lets the test data tables carry these types, whose values are stored as QVariant.
Q_DECLARE_METATYPE(Piece)
Q_DECLARE_METATYPE(TThickPoint)

class TestThickStrokePainter : public QObject
{
  Q_OBJECT

private slots:
  void pieceStaysInsideItsRectangle_data();
  void pieceStaysInsideItsRectangle();
  void penWidthFollowsPressure_data();
  void penWidthFollowsPressure();
  void stampSizeFollowsPressure();
  void stampSpacing_data();
  void stampSpacing();
  void coincidentEndsGiveOneStamp();
  void thinStampCurveDrawsNothing();
  void penSteps_data();
  void penSteps();
  void penLinesFollowPressureAndPenIsKept();
  void directDabsKeepThePixels_data();
  void directDabsKeepThePixels();
};

void TestThickStrokePainter::pieceStaysInsideItsRectangle_data()
{
  QTest::addColumn<Piece>("piece");
  QTest::addColumn<int>("stampSize");
  QTest::addColumn<TThickPoint>("a");
  QTest::addColumn<TThickPoint>("c");
  QTest::addColumn<TThickPoint>("b");
  QTest::addColumn<bool>("scaleByPressure");

  const TThickPoint none;
  // The coordinates in these rows are fractions on purpose, so that edges fall inside pixels and a
  // rectangle rounded the wrong way would miss some of them. Pen pieces use no stamp, hence size
  // 0.
  QTest::newRow("pen segment") << Piece::PenSegment << 0 << TThickPoint(20.3, 30.6, 255) << none
                               << TThickPoint(90.8, 70.1, 200) << false;
  QTest::newRow("pen segment, off the left edge")
      << Piece::PenSegment << 0 << TThickPoint(-3.6, 20.7, 255) << none << TThickPoint(40.3, 9.2, 255) << false;
  QTest::newRow("pen curve") << Piece::PenCurve << 0 << TThickPoint(30.9, 40.2, 255) << TThickPoint(60.5, 90.1, 180)
                             << TThickPoint(100.8, 45.7, 120) << false;
  // An odd size has a half width of 12.5: around x = 60.7 the stamp reaches from 48.2 to 73.2, so
  // neither edge meets a pixel boundary.
  QTest::newRow("one stamp, odd size") << Piece::Stamp << 25 << none << none << TThickPoint(60.7, 60.2, 255) << true;
  QTest::newRow("stamp segment, full size")
      << Piece::StampSegment << 24 << TThickPoint(30.5, 30.5, 255) << none << TThickPoint(110.2, 80.9, 255) << false;
  QTest::newRow("stamp segment, pressure")
      << Piece::StampSegment << 24 << TThickPoint(30.5, 30.5, 60) << none << TThickPoint(110.2, 80.9, 255) << true;
  QTest::newRow("stamp curve, odd size at fractions")
      << Piece::StampCurve << 25 << TThickPoint(30.9, 40.2, 255) << TThickPoint(35.5, 44.1, 255)
      << TThickPoint(40.8, 40.7, 255) << true;
  QTest::newRow("stamp curve, pressure") << Piece::StampCurve << 40 << TThickPoint(40.2, 100.3, 100)
                                         << TThickPoint(60.6, 70.4, 255) << TThickPoint(80.1, 100.9, 180) << true;
}

// The canvas repaints and the undo command copies only the reported rectangle, so every pixel a piece
// changes must lie inside it, and the rectangle must stay near the piece.
void TestThickStrokePainter::pieceStaysInsideItsRectangle()
{
  QFETCH(Piece, piece);
  QFETCH(int, stampSize);
  QFETCH(TThickPoint, a);
  QFETCH(TThickPoint, c);
  QFETCH(TThickPoint, b);
  QFETCH(bool, scaleByPressure);

  const QImage before = transparentImage(160);
  // Shares its pixels with before until painting starts and then gets its own, so before stays
  // clear for the comparison.
  QImage after = before;
  const QRect touched =
      paintPiece(after, piece, BrushStamp::paintBrush(stampSize, Qt::black), a, c, b, scaleByPressure);

  const QRect changed = changedPixels(before, after);
  QVERIFY(!changed.isEmpty());
  QVERIFY2(touched.contains(changed), qPrintable(QStringLiteral("changed %1,%2 %3x%4 outside touched %5,%6 %7x%8")
                                                     .arg(changed.x())
                                                     .arg(changed.y())
                                                     .arg(changed.width())
                                                     .arg(changed.height())
                                                     .arg(touched.x())
                                                     .arg(touched.y())
                                                     .arg(touched.width())
                                                     .arg(touched.height())));
  QVERIFY(!touched.contains(before.rect()));
  // Keeps a rectangle from passing just by being generous: it must cover less than half of the 160
  // x 160 image, that is 12800 pixels.
  QVERIFY(touched.width() * touched.height() < before.width() * before.height() / 2);
  // The path itself is painted: the piece's end for stamps, a point halfway for pen lines.
  const QPointF probe = piece == Piece::PenSegment ? QPointF((a.x + b.x) / 2, (a.y + b.y) / 2)
                        : piece == Piece::PenCurve
                            ? QPointF(0.25 * a.x + 0.5 * c.x + 0.25 * b.x, 0.25 * a.y + 0.5 * c.y + 0.25 * b.y)
                            : QPointF(b.x, b.y);
  // Pen pieces are probed halfway because they may stop short of b. For the curve that is the
  // quadratic Bézier point at t = 0.5, with weights 0.25, 0.5 and 0.25: in the "pen curve" row
  // (63.175, 66.525), rounded to pixel (63, 67).
  QVERIFY(qAlpha(after.pixel(probe.toPoint())) > 0);
}

void TestThickStrokePainter::penWidthFollowsPressure_data()
{
  QTest::addColumn<double>("thick");
  QTest::addColumn<double>("expectedWidth");
  QTest::newRow("full pressure") << 255.0 << 4.0;
  // The width is the pen's 4 times the pressure over 255: 4 * 127.5 / 255 = 2.
  QTest::newRow("half pressure") << 127.5 << 2.0;
  // Qt draws a pen of width 0 as a line one pixel wide, so a stroke without pressure needs care to
  // leave nothing.
  QTest::newRow("no pressure") << 0.0 << 0.0;
}

// A horizontal line on a pixel boundary covers whole pixels, so the summed alpha of one column is its width.
void TestThickStrokePainter::penWidthFollowsPressure()
{
  QFETCH(double, thick);
  QFETCH(double, expectedWidth);
  QImage image = transparentImage(160);
  paintPiece(image, Piece::PenSegment, QImage(), TThickPoint(10, 50, thick), TThickPoint(), TThickPoint(150, 50, thick),
             false, 4);
  // Column 80 is far from both ends, so no cap plays a part. At full pressure the line around y =
  // 50 covers rows 48 to 51, which add up to 4.
  QVERIFY(qAbs(columnCoverage(image, 80) - expectedWidth) < 0.1);
}

void TestThickStrokePainter::stampSizeFollowsPressure()
{
  const QImage stamp = BrushStamp::paintBrush(40, Qt::black);
  // Paints a level band at one pressure and counts the rows of column 80 that are more than half
  // opaque.
  auto bandHeight = [&](double thick) {
    QImage image = transparentImage(160);
    paintPiece(image, Piece::StampSegment, stamp, TThickPoint(30, 80, thick), TThickPoint(),
               TThickPoint(130, 80, thick), true);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
      opaque += qAlpha(image.pixel(80, y)) > 127;
    return opaque;
  };
  QVERIFY(qAbs(bandHeight(255) - 38) <= 2);
  // Half the pressure gives half the band, 38 * 127.5 / 255 = 19, with the same allowance of two
  // rows.
  QVERIFY(qAbs(bandHeight(127.5) - 19) <= 2);
}

void TestThickStrokePainter::stampSpacing_data()
{
  QTest::addColumn<bool>("curve");
  QTest::addColumn<bool>("scaleByPressure");
  QTest::addColumn<double>("thick");
  QTest::addColumn<double>("gap");
  QTest::addColumn<double>("width");
  // The gaps follow from the stamp's width after scaling: 0.2 * 24 = 4.8 on a segment and 0.1 * 24
  // = 2.4 on a curve, and half of each at half pressure, where the stamp is 12 wide. At pressure
  // 20 the stamp is about 1.88 wide and 0.2 of that is 0.38, so the lower limit of 1 applies.
  QTest::newRow("segment, full size") << false << false << 255.0 << 4.8 << 24.0;
  QTest::newRow("curve, full size") << true << false << 255.0 << 2.4 << 24.0;
  QTest::newRow("segment, half pressure") << false << true << 127.5 << 2.4 << 12.0;
  QTest::newRow("curve, half pressure") << true << true << 127.5 << 1.2 << 12.0;
  // A scaled step never drops below one unit, however small the stamp gets.
  QTest::newRow("segment, faint pressure") << false << true << 20.0 << 1.0 << 24.0 * 20 / 255;
}

// A 24-wide stamp lies 0.2 diameters apart on straight pieces and 0.1 on curves (measured along the
// control polygon, here a straight one so that the curve runs evenly), b always included.
void TestThickStrokePainter::stampSpacing()
{
  QFETCH(bool, curve);
  QFETCH(bool, scaleByPressure);
  QFETCH(double, thick);
  QFETCH(double, gap);
  QFETCH(double, width);

  RecordingDevice device;
  const QImage stamp = BrushStamp::paintBrush(24, Qt::black);
  const TThickPoint a(10, 20, thick), c(34, 20, thick), b(58, 20, thick);
  {
    QPainter painter(&device);
    QRect touched;
    if (curve)
      paintStampCurve(&painter, stamp, a, c, b, &touched, scaleByPressure);
    else
      paintStampSegment(&painter, stamp, a, b, &touched, scaleByPressure);
  }
  const auto &stamps = device.engine.stamps;
  // Needed before the checks below: front and back require a stamp, and size() - 2 is unsigned and
  // would wrap round with fewer than two.
  QVERIFY(stamps.size() >= 3);
  QCOMPARE(stamps.front().centre, QPointF(10, 20));
  QCOMPARE(stamps.back().centre, QPointF(58, 20));
  // Stops before the last stamp, whose gap may be shorter because b is stamped however little of
  // the path remains. That gap is only checked against the upper limit afterwards.
  for (size_t i = 1; i + 1 < stamps.size(); ++i) {
    QVERIFY(qAbs(stamps[i].centre.x() - stamps[i - 1].centre.x() - gap) < 1e-6);
    QCOMPARE(stamps[i].centre.y(), 20.0);
  }
  QVERIFY(stamps.back().centre.x() - stamps[stamps.size() - 2].centre.x() <= gap + 1e-6);
  for (const auto &s : stamps)
    QVERIFY(qAbs(s.width - width) < 1e-6);
}

void TestThickStrokePainter::coincidentEndsGiveOneStamp()
{
  RecordingDevice device;
  const QImage stamp = BrushStamp::paintBrush(24, Qt::black);
  QRect touched;
  {
    QPainter painter(&device);
    paintStampSegment(&painter, stamp, TThickPoint(40, 40, 255), TThickPoint(40, 40, 255), &touched, false);
  }
  // A piece of length zero has no direction and no steps to count, yet it still has to leave its
  // one mark.
  QCOMPARE(device.engine.stamps.size(), size_t(1));
  QCOMPARE(device.engine.stamps.front().centre, QPointF(40, 40));
  // A 24-wide stamp centred on 40 covers 28 to 52 in both directions.
  QVERIFY(touched.contains(QRect(28, 28, 24, 24)));
}

void TestThickStrokePainter::thinStampCurveDrawsNothing()
{
  RecordingDevice device;
  // An arbitrary rectangle that is not null, so the last check would notice both a cleared and an
  // enlarged one.
  const QRect untouched(1, 2, 3, 4);
  QRect touched = untouched;
  {
    QPainter painter(&device);
    paintStampCurve(&painter, BrushStamp::eraser(1), TThickPoint(0, 0, 255), TThickPoint(10, 10, 255),
                    TThickPoint(20, 0, 255), &touched, true);
  }
  QVERIFY(device.engine.stamps.empty());
  QCOMPARE(touched, untouched);
}

void TestThickStrokePainter::penSteps_data()
{
  QTest::addColumn<int>("penWidth");
  QTest::addColumn<double>("length");
  QTest::addColumn<int>("lines");
  QTest::addColumn<double>("step");
  // Ten steps of 1 would fit exactly, but the tenth line would end on b itself. Only lines that
  // end before b are drawn, so nine remain.
  QTest::newRow("width 1 steps one pixel") << 1 << 10.0 << 9 << 1.0;
  // 10 / 1.6 = 6.25, so six whole steps are drawn and the last ends at 5 + 9.6 = 14.6, short of b
  // at 15.
  QTest::newRow("width 4 steps 1.6") << 4 << 10.0 << 6 << 1.6;
  QTest::newRow("shorter than a step") << 4 << 1.5 << 0 << 1.6;
}

void TestThickStrokePainter::penSteps()
{
  QFETCH(int, penWidth);
  QFETCH(double, length);
  QFETCH(int, lines);
  QFETCH(double, step);

  RecordingDevice device;
  QRect touched;
  {
    QPainter painter(&device);
    painter.setPen(pencilPen(penWidth));
    paintPenSegment(&painter, TThickPoint(5, 5, 255), TThickPoint(5 + length, 5, 255), &touched);
  }
  const auto &drawn = device.engine.lines;
  QCOMPARE(int(drawn.size()), lines);
  for (const auto &l : drawn)
    QVERIFY(qAbs(l.line.length() - step) < 1e-6);
  // The bit after the last whole step is left to the next piece.
  if (!drawn.empty())
    QVERIFY(drawn.back().line.x2() < 5 + length);
  // Holds also when no line was drawn: for the length 1.5 the rectangle still has to contain the
  // pixel at (5, 5).
  QVERIFY(touched.contains(QRect(5, 5, int(length), 1)));
}

void TestThickStrokePainter::penLinesFollowPressureAndPenIsKept()
{
  RecordingDevice device;
  QRect touched;
  QPen afterwards;
  {
    QPainter painter(&device);
    painter.setPen(pencilPen(4));
    paintPenSegment(&painter, TThickPoint(0, 0, 0), TThickPoint(40, 0, 255), &touched);
    // Read while the painter is still active, since its pen is no longer available once painting
    // has ended.
    afterwards = painter.pen();
  }
  const auto &drawn = device.engine.lines;
  QVERIFY(drawn.size() > 10);
  // Pressure rises evenly from 0 to 255 over 40 units and each line takes the width due at its far
  // end: a line ending at x = 8 is 4 * 8 / 40 = 0.8 wide.
  for (const auto &l : drawn)
    QVERIFY(qAbs(l.width - 4.0 * l.line.x2() / 40.0) < 1e-6);
  // The widths are varied around the painter's pen, which is also where the function learns the
  // full width. If the pen were not put back, the next piece would start from the width of the
  // last line.
  QCOMPARE(afterwards.widthF(), 4.0);
}

void TestThickStrokePainter::directDabsKeepThePixels_data()
{
  QTest::addColumn<bool>("pressure");
  QTest::addColumn<QTransform>("layerMatrix");
  QTest::addColumn<int>("stampSize");

  // Full-size dabs land on the whole pixel Qt rounds them to either way; dabs scaled by the pressure are
  // resampled with Qt's arithmetic when wide enough, and drawn by QPainter otherwise.
  QTest::newRow("full pressure") << false << QTransform() << 40;
  // The shift is a fraction in both directions, so it changes how each dab falls on the pixels. It
  // also puts the start at x = 30.3 - 30.4 = -0.1, where dabs are cut by the layer's left edge.
  QTest::newRow("full pressure, moved layer") << false << QTransform::fromTranslate(-30.4, 12.7) << 40;
  QTest::newRow("pressure") << true << QTransform() << 40;
  QTest::newRow("pressure, moved layer") << true << QTransform::fromTranslate(-30.4, 12.7) << 40;
  QTest::newRow("pressure, large brush") << true << QTransform() << 100;
  QTest::newRow("pressure, large brush, moved layer") << true << QTransform::fromTranslate(-30.4, 12.7) << 100;
}

// A wavy stroke of stamps at fractional positions on a smoothing painter, painted with dabs blended straight into
// the layer's pixels and with every dab drawn transformed by QPainter: the pixels are the same.
void TestThickStrokePainter::directDabsKeepThePixels()
{
  QFETCH(bool, pressure);
  QFETCH(QTransform, layerMatrix);
  QFETCH(int, stampSize);

  const QImage stamp = BrushStamp::paintBrush(stampSize, Qt::black);
  bool hintKept = true;
  const auto stroke = [&](bool direct) {
    // The switch is not tied to a painter or an image, so it holds for every later call too; it is
    // set back to true before the lambda returns, to leave the other tests unaffected.
    setDirectDabsEnabled(direct);
    QImage layer(300, 200, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QRect touched;
    TThickPoint previous(30.3, 100.6, 255);
    for (int i = 1; i <= 30; ++i) {
      // The pressure swings between 80 and 255, so a 40-wide stamp is drawn from about 12.5 to 40
      // wide and a 100-wide one from about 31 to 100. The path ends at x = 261.6 and keeps between
      // y = 60.6 and 140.6, inside the layer when it is not moved.
      const TThickPoint next(30.3 + i * 7.71, 100.6 + 40 * std::sin(i * 0.5), 80 + 175 * std::abs(std::cos(i * 0.3)));
      QPainter painter(&layer);
      painter.setWorldTransform(layerMatrix);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      paintStampSegment(&painter, stamp, previous, next, &touched, pressure);
      // The painter's hints are as the tool set them after every piece.
      hintKept = hintKept && painter.testRenderHint(QPainter::SmoothPixmapTransform);
      previous = next;
    }
    setDirectDabsEnabled(true);
    return layer;
  };
  const QImage blended = stroke(true);
  const QImage transformed = stroke(false);
  qint64 painted = 0;
  for (int y = 0; y < transformed.height(); ++y)
    for (int x = 0; x < transformed.width(); ++x)
      painted += qAlpha(transformed.pixel(x, y)) > 0;
  // Two empty layers would also be equal, so the stroke first has to have painted a good number of
  // pixels.
  QVERIFY(painted > 5000);
  QVERIFY(hintKept);
  // Compared exactly, without the tolerance the other pixel tests allow: a difference of one level
  // in one channel fails.
  QCOMPARE(blended, transformed);
}

QTEST_MAIN(TestThickStrokePainter)
#include "tst_thickstrokepainter.moc"
