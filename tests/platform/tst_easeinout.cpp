#include "easeinout.h"

#include <QTest>

#include <cmath>

class TestEaseInOut : public QObject
{
  Q_OBJECT

private slots:
  // (t0, t1, t2, t3) as the layer and camera timings pass them: t1 = EaseIn, t2 = last - EaseOut,
  // t3 = last - EndOffset.
  void risesFromZeroToOne_data()
  {
    QTest::addColumn<double>("t0");
    QTest::addColumn<double>("t1");
    QTest::addColumn<double>("t2");
    QTest::addColumn<double>("t3");
    QTest::newRow("no easing (EaseIn 0, EaseOut 0)") << 4.0 << 0.0 << 23.0 << 19.0;
    QTest::newRow("ease in and out") << 0.0 << 6.0 << 17.0 << 23.0;
    QTest::newRow("ease in only") << 2.0 << 10.0 << 30.0 << 20.0;
    QTest::newRow("ease out only") << 0.0 << 0.0 << 5.0 << 10.0;
    QTest::newRow("ramps meet") << 0.0 << 5.0 << 5.0 << 10.0;
    QTest::newRow("crossed ease frames") << 0.0 << 8.0 << 2.0 << 10.0;
    QTest::newRow("one moving frame") << 3.0 << 0.0 << 4.0 << 4.0;
  }

  void risesFromZeroToOne()
  {
    QFETCH(double, t0);
    QFETCH(double, t1);
    QFETCH(double, t2);
    QFETCH(double, t3);
    QCOMPARE(easeInOut(t0, t0, t1, t2, t3), 0.0);
    QCOMPARE(easeInOut(t0 - 5, t0, t1, t2, t3), 0.0);
    QCOMPARE(easeInOut(t3, t0, t1, t2, t3), 1.0);
    QCOMPARE(easeInOut(t3 + 5, t0, t1, t2, t3), 1.0);
    double previous = 0.0;
    const int steps = 400;
    for (int i = 1; i <= steps; ++i) {
      const double t = t0 + (t3 - t0) * i / steps;
      const double w = easeInOut(t, t0, t1, t2, t3);
      QVERIFY2(std::isfinite(w) && w >= 0.0 && w <= 1.0, qPrintable(QString::number(t)));
      QVERIFY2(w > previous, qPrintable(QString::number(t)));
      previous = w;
    }
  }

  void linearWithoutEasing()
  {
    QCOMPARE(easeInOut(14, 4, 0, 23, 19), 10.0 / 15.0);
    QCOMPARE(easeInOut(5, 0, 0, 10, 10), 0.5);
  }

  void easingIsSymmetricAndSmooth()
  {
    // Equal ramps: the curve is point-symmetric about the middle.
    for (double t = 0.5; t < 12; t += 0.5)
      QVERIFY(std::abs(easeInOut(t, 0, 4, 8, 12) + easeInOut(12 - t, 0, 4, 8, 12) - 1.0) < 1e-12);
    // Starting from rest: the first step is smaller than a step in the middle.
    const double first = easeInOut(1, 0, 4, 8, 12);
    const double middle = easeInOut(6.5, 0, 4, 8, 12) - easeInOut(5.5, 0, 4, 8, 12);
    QVERIFY(first < middle / 4);
    // No jump in speed where the ramp ends.
    const double h = 1e-6;
    const double before = (easeInOut(4, 0, 4, 8, 12) - easeInOut(4 - h, 0, 4, 8, 12)) / h;
    const double after = (easeInOut(4 + h, 0, 4, 8, 12) - easeInOut(4, 0, 4, 8, 12)) / h;
    QVERIFY(std::abs(before - after) < 1e-4);
  }

  void degenerateRanges()
  {
    QCOMPARE(easeInOut(5, 5, 5, 5, 5), 1.0);
    QCOMPARE(easeInOut(4, 5, 5, 5, 5), 0.0);
    // An end before the start is a jump at the end: "1 from t3 on" holds first.
    QCOMPARE(easeInOut(2, 8, 0, 2, 3), 0.0);
    QCOMPARE(easeInOut(3, 8, 0, 2, 3), 1.0);
    const double w = easeInOut(2, 0, std::nan(""), std::nan(""), 4);
    QCOMPARE(w, 0.5);
    QCOMPARE(easeInOut(std::nan(""), 0, 1, 2, 3), 0.0);
  }
};

QTEST_GUILESS_MAIN(TestEaseInOut)
#include "tst_easeinout.moc"
