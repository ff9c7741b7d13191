#include "brushstamp.h"
#include "scaleddab.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

// A stamp scaled down by the pressure and blended straight into the picture has exactly the pixels of the same
// stamp drawn by QPainter, transformed and smooth, which is how the brushes drew every such dab before.
class TestScaledDab : public QObject
{
  Q_OBJECT

private slots:
  void sameAsSmoothDrawImage_data();
  void sameAsSmoothDrawImage();
  void leavesOtherMatricesToQPainter_data();
  void leavesOtherMatricesToQPainter();
};

void TestScaledDab::sameAsSmoothDrawImage_data()
{
  QTest::addColumn<QString>("brush");
  QTest::addColumn<int>("size");
  QTest::addColumn<QColor>("colour");
  QTest::addColumn<QColor>("background");
  QTest::addColumn<double>("smallest");
  QTest::addColumn<QPointF>("layerOffset");

  const QColor clear(Qt::transparent), paper(250, 240, 230), glass(10, 200, 100, 180);
  // Scales from 1/2 up sample with 8-bit weights; below, Qt weighs the pixels it takes in groups of eight with
  // 4 bits, the others with 8. Dabs reach past every edge of the picture.
  QTest::newRow("paint brush on a clear layer") << "paint" << 100 << QColor(Qt::black) << clear << 0.5 << QPointF();
  QTest::newRow("paint brush reduced more than twice")
      << "paint" << 100 << QColor(200, 30, 60) << paper << 0.05 << QPointF();
  QTest::newRow("translucent colour over translucent pixels")
      << "paint" << 90 << QColor(20, 90, 240, 120) << glass << 0.2 << QPointF();
  QTest::newRow("small brush down to a pixel") << "paint" << 24 << QColor(Qt::black) << paper << 0.05 << QPointF();
  QTest::newRow("airbrush") << "air" << 100 << QColor(Qt::black) << paper << 0.2 << QPointF();
  QTest::newRow("eraser stamp on a moved layer") << "eraser" << 80 << QColor() << glass << 0.2 << QPointF(-30.4, 12.7);
}

void TestScaledDab::sameAsSmoothDrawImage()
{
  QFETCH(QString, brush);
  QFETCH(int, size);
  QFETCH(QColor, colour);
  QFETCH(QColor, background);
  QFETCH(double, smallest);
  QFETCH(QPointF, layerOffset);

  const QImage stamp = brush == QLatin1String("air")      ? BrushStamp::airBrush(size, colour)
                       : brush == QLatin1String("eraser") ? BrushStamp::eraser(size)
                                                          : BrushStamp::paintBrush(size, colour);
  const QTransform layer = QTransform::fromTranslate(layerOffset.x(), layerOffset.y());
  const double half = size / 2.0;
  QRandomGenerator random(size);
  int blended = 0;
  for (int i = 0; i < 150; ++i) {
    const double k = smallest + (0.999 - smallest) * random.generateDouble();
    const QPointF centre(-40 + random.bounded(280.0), -40 + random.bounded(240.0));
    QImage drawn(200, 160, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(background);
    QImage direct = drawn.copy();
    const QTransform placed = QTransform(k, 0, 0, k, centre.x(), centre.y()) * layer;
    {
      QPainter painter(&drawn);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.setWorldTransform(placed);
      painter.drawImage(QPointF(-half, -half), stamp);
    }
    QTransform stampToPicture = placed;
    stampToPicture.translate(-half, -half);
    if (!blendScaledDab(direct, stamp, stampToPicture))
      continue;
    ++blended;
    QVERIFY2(direct == drawn,
             qPrintable(QStringLiteral("scale %1 at (%2, %3)").arg(k).arg(centre.x()).arg(centre.y())));
  }
  QCOMPARE(blended, 150);
}

void TestScaledDab::leavesOtherMatricesToQPainter_data()
{
  QTest::addColumn<QTransform>("matrix");

  QTest::newRow("full size") << QTransform::fromTranslate(10.5, 20.25);
  QTest::newRow("enlarged") << QTransform(1.5, 0, 0, 1.5, 10, 10);
  QTest::newRow("stretched") << QTransform(0.8, 0, 0, 0.6, 10, 10);
  QTest::newRow("rotated") << QTransform().rotate(10).scale(0.7, 0.7);
  QTest::newRow("far beyond Qt's fixed-point range") << QTransform(0.5, 0, 0, 0.5, 9000, 10);
}

// What the blend does not reproduce it leaves untouched, so that the caller draws the dab with QPainter.
void TestScaledDab::leavesOtherMatricesToQPainter()
{
  QFETCH(QTransform, matrix);
  QImage picture(200, 160, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::white);
  const QImage before = picture.copy();
  QVERIFY(!blendScaledDab(picture, BrushStamp::paintBrush(100, Qt::black), matrix));
  QCOMPARE(picture, before);
}

QTEST_MAIN(TestScaledDab)
#include "tst_scaleddab.moc"
