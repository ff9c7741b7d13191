/*
 * Reads the pixels of brush stamps and brush cursors directly, with no canvas or tool involved.
 * The stamp tests measure opacity along the middle row, from the centre outwards, and compare it
 * with the profile expected for each kind of brush. The cursor tests feed a size and a zoom to one
 * BrushCursor and check the diameter, the picture and whether the picture was made anew.
 */
#include "brushstamp.h"

#include <QTest>

#include <cmath>

namespace
{

enum class Kind
{
  PaintBrush,
  AirBrush,
  Eraser
};

// The eraser has no colour of its own to take, so the colour is ignored for it. Its return stands
// after the switch, which gives the function a result on every path.
QImage makeStamp(Kind kind, double size, const QColor &colour)
{
  switch (kind) {
  case Kind::PaintBrush:
    return BrushStamp::paintBrush(size, colour);
  case Kind::AirBrush:
    return BrushStamp::airBrush(size, colour);
  case Kind::Eraser:
    break;
  }
  return BrushStamp::eraser(size);
}

// Alpha on the middle row at a distance from the centre, as a fraction of full.
double alphaAtRadius(const QImage &stamp, double fraction)
{
  const int side = stamp.width();
  // For a stamp 24 wide, a fraction of 0.5 gives 12 + 6 = 18, and 0.9 gives 22.8, cut to pixel 22.
  // A fraction of 1 would land on 24, one past the row, so the result is held to side - 1.
  const int x = qBound(0, int(std::floor(side / 2.0 + fraction * side / 2.0)), side - 1);
  return qAlpha(stamp.pixel(x, side / 2)) / 255.0;
}

} // namespace

// Lets Kind be a column type for the test data. The macro has to stand outside any namespace and
// before the first use of the type in addColumn().
Q_DECLARE_METATYPE(Kind)

class TestBrushStamp : public QObject
{
  Q_OBJECT

private slots:
  void stampProfile_data();
  void stampProfile();
  void paintBrushDiscHasOnePixelMargin_data();
  void paintBrushDiscHasOnePixelMargin();
  void stampTakesTheColour();
  void cursorDiameter_data();
  void cursorDiameter();
  void cursorIsReusedUntilTheDiameterChanges();
  void smallPencilUsesItsPicture();
};

void TestBrushStamp::stampProfile_data()
{
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<double>("size");
  QTest::addColumn<double>("centre");
  QTest::addColumn<double>("half");
  QTest::addColumn<double>("corner");

  // 25.5 is here for the fraction: the picture's side is cut to 25.
  for (double size : {8.0, 24.0, 25.5, 100.0}) {
    const QByteArray n = QByteArray::number(size);
    QTest::newRow("paint brush " + n) << Kind::PaintBrush << size << 1.0 << 1.0 << 0.0;
    QTest::newRow("eraser " + n) << Kind::Eraser << size << 1.0 << 1.0 << 0.0;
  }
  for (double size : {24.0, 60.0, 100.0})
    QTest::newRow("airbrush " + QByteArray::number(size)) << Kind::AirBrush << size << 0.2 << 0.1 << 0.0;
}

// Hard stamps are opaque from the centre out past half the radius, the airbrush is soft (0.2 at the centre,
// 0.1 half-way), no stamp grows towards its rim, and every one is transparent in its corners.
void TestBrushStamp::stampProfile()
{
  QFETCH(Kind, kind);
  QFETCH(double, size);
  QFETCH(double, centre);
  QFETCH(double, half);
  QFETCH(double, corner);

  const QImage stamp = makeStamp(kind, size, Qt::black);
  QCOMPARE(stamp.size(), QSize(int(size), int(size)));
  QCOMPARE(stamp.format(), QImage::Format_ARGB32_Premultiplied);
  // At size 8 one pixel is an eighth of the stamp's width, so a sample can sit well off the radius
  // it stands for; larger stamps are held to about 6 of 255 levels.
  const double tolerance = size < 10 ? 0.1 : 0.025;
  QVERIFY(qAbs(alphaAtRadius(stamp, 0.0) - centre) <= tolerance);
  QVERIFY(qAbs(alphaAtRadius(stamp, 0.5) - half) <= tolerance);
  QCOMPARE(qAlpha(stamp.pixel(0, 0)) / 255.0, corner);
  QVERIFY(alphaAtRadius(stamp, 0.9) <= half);
  if (kind == Kind::Eraser) {
    const double r = size / 2.0;
    // The pixel's centre is what counts, hence the + 0.5. For size 24 the radius is 12 and the
    // limit 6.96, so pixels 5 to 18 must be fully opaque.
    for (int x = 0; x < stamp.width(); ++x)
      if (qAbs(x + 0.5 - r) <= 0.58 * r)
        QCOMPARE(qAlpha(stamp.pixel(x, stamp.height() / 2)), 255);
  }
}

void TestBrushStamp::paintBrushDiscHasOnePixelMargin_data()
{
  QTest::addColumn<int>("size");
  QTest::newRow("24") << 24;
  QTest::newRow("5") << 5;
  QTest::newRow("100") << 100;
}

void TestBrushStamp::paintBrushDiscHasOnePixelMargin()
{
  QFETCH(int, size);
  const QImage stamp = BrushStamp::paintBrush(size, Qt::black);
  // Adding up the alpha of the middle row gives the disc's width, with partly covered edge pixels
  // counted in part. Size 24 should come to 22, the side less one pixel at either end.
  double across = 0;
  for (int x = 0; x < size; ++x)
    across += qAlpha(stamp.pixel(x, size / 2)) / 255.0;
  QVERIFY2(qAbs(across - (size - 2)) < 0.6, qPrintable(QString::number(across)));
  QCOMPARE(qAlpha(stamp.pixel(0, size / 2)), 0);
  QCOMPARE(qAlpha(stamp.pixel(size - 1, size / 2)), 0);
}

void TestBrushStamp::stampTakesTheColour()
{
  const QColor colour(40, 120, 200);
  const QRgb centre = BrushStamp::paintBrush(24, colour).pixel(12, 12);
  QCOMPARE(centre, colour.rgb());

  const QRgb soft = BrushStamp::airBrush(24, colour).pixel(12, 12);
  // The stamp is premultiplied and pixel() returns the stored value, so blue arrives scaled by
  // alpha: at an alpha of 51, 200 becomes 40.
  QVERIFY(qAbs(qBlue(soft) - int(200 * qAlpha(soft) / 255.0)) <= 2);

  // A half-transparent colour halves the airbrush's alpha; the eraser stays white whatever the colour.
  const QImage halfAir = BrushStamp::airBrush(24, QColor(0, 0, 0, 128));
  // The airbrush has 0.2 at its centre, and 0.2 * 128 is 25.6, so about 26.
  QVERIFY(qAbs(qAlpha(halfAir.pixel(12, 12)) - 26) <= 2);
  QCOMPARE(BrushStamp::eraser(24).pixel(12, 12), qRgb(255, 255, 255));
}

void TestBrushStamp::cursorDiameter_data()
{
  QTest::addColumn<int>("kind");
  QTest::addColumn<double>("size");
  QTest::addColumn<double>("zoom");
  QTest::addColumn<double>("diameter");
  QTest::addColumn<int>("side");

  const int brush = int(BrushCursor::Kind::Brush), eraser = int(BrushCursor::Kind::Eraser),
            pencil = int(BrushCursor::Kind::Pencil);
  QTest::newRow("brush 24 at zoom 1") << brush << 24.0 << 1.0 << 24.0 << 24;
  QTest::newRow("brush 24 at zoom 2.5") << brush << 24.0 << 2.5 << 60.0 << 60;
  // Diameter is size times zoom, held between limits: 4 * 0.1 = 0.4 is raised to 1, and in the
  // next row 100 * 30 = 3000 is cut to 2000.
  QTest::newRow("brush shrinks to 1") << brush << 4.0 << 0.1 << 1.0 << 1;
  QTest::newRow("brush at most 2000") << brush << 100.0 << 30.0 << 2000.0 << 2000;
  QTest::newRow("eraser truncates") << eraser << 25.0 << 1.5 << 37.0 << 37;
  QTest::newRow("eraser of nothing is 1") << eraser << 2.0 << 0.1 << 1.0 << 1;
  QTest::newRow("pencil 4 at zoom 2") << pencil << 4.0 << 2.0 << 8.0 << 8;
  // The picture may be larger than the circle it stands for: a diameter of 3 comes in a picture 15
  // wide.
  QTest::newRow("pencil 1 takes the 3-pixel minimum") << pencil << 1.0 << 1.0 << 3.0 << 15;
}

void TestBrushStamp::cursorDiameter()
{
  QFETCH(int, kind);
  QFETCH(double, size);
  QFETCH(double, zoom);
  QFETCH(double, diameter);
  QFETCH(int, side);

  BrushCursor cursor{BrushCursor::Kind(kind)};
  // -1 stands for no picture yet. It can equal no real diameter, so the first update() always
  // reports a change.
  QCOMPARE(cursor.diameter(), -1.0);
  QVERIFY(cursor.update(size, zoom));
  QCOMPARE(cursor.diameter(), diameter);
  QCOMPARE(cursor.picture().width(), side);
  QCOMPARE(cursor.cursor().hotSpot(), QPoint(side / 2, side / 2));
}

void TestBrushStamp::cursorIsReusedUntilTheDiameterChanges()
{
  BrushCursor cursor(BrushCursor::Kind::Brush);
  QVERIFY(cursor.update(24, 1.0));
  const qint64 first = cursor.picture().cacheKey();
  // 12 at zoom 2 is 24 across, the same as 24 at zoom 1. Only the product matters, so the picture
  // is kept, which the unchanged cache key shows.
  QVERIFY(!cursor.update(12, 2.0));
  QCOMPARE(cursor.picture().cacheKey(), first);
  QVERIFY(cursor.update(24, 2.0));
  QCOMPARE(cursor.picture().width(), 48);

  // The outline: black rim, white ring inside it, black dot in the middle, clear between.
  const QImage picture = cursor.picture().toImage();
  QCOMPARE(picture.pixel(0, 24), qRgb(0, 0, 0));
  QCOMPARE(picture.pixel(1, 24), qRgb(255, 255, 255));
  QCOMPARE(picture.pixel(24, 24), qRgb(0, 0, 0));
  QCOMPARE(picture.pixel(25, 24), qRgb(255, 255, 255));
  QCOMPARE(qAlpha(picture.pixel(12, 24)), 0);
}

void TestBrushStamp::smallPencilUsesItsPicture()
{
  BrushCursor cursor(BrushCursor::Kind::Pencil);
  // A diameter of 5 still gets a drawn circle of its own size; 4 and 3, tried below, get the fixed
  // 15 x 15 picture.
  cursor.update(1, 5.0);
  QCOMPARE(cursor.picture().width(), 5);
  cursor.update(1, 4.0);
  QCOMPARE(cursor.picture().size(), QSize(15, 15));
  cursor.update(1, 1.0);
  QCOMPARE(cursor.picture().size(), QSize(15, 15));
  QVERIFY(cursor.picture().toImage() != BrushCursor::circlePicture(3, 3).toImage());
}

QTEST_MAIN(TestBrushStamp)
#include "tst_brushstamp.moc"
