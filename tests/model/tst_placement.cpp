/*
 * Checks the arithmetic that turns a position, pivot, scale and angle into a matrix and back. The
 * expected numbers rest on one rule: the pivot lands at position plus center, and other points are
 * scaled and then rotated about it. The constructor takes posX, posY, centerX, centerY, scaleX,
 * scaleY and the angle in radians, in that order.
 */
#include "modelcheck.h"
#include "placement.h"

#include <QTest>

#include <cmath>

using ModelCheck::nearMatrix;
using ModelCheck::nearPoint;

// Lets a Placement be stored in a QVariant, as the test data columns need.
Q_DECLARE_METATYPE(Placement)

class TestPlacement : public QObject
{
  Q_OBJECT

private slots:
  void defaultIsIdentity()
  {
    const Placement placement;
    QVERIFY(placement.getMatrix().isIdentity());
    QVERIFY(placement.isIdentity());
  }

  void identityTolerance_data()
  {
    QTest::addColumn<Placement>("placement");
    QTest::addColumn<bool>("identity");
    // The rows bracket the tolerance: a deviation of 5e-7 in either direction still passes, 1e-6
    // no longer does.
    QTest::newRow("angle 5e-7") << Placement(0, 0, 0, 0, 1, 1, 5e-7) << true;
    QTest::newRow("posX 1e-6") << Placement(1e-6, 0, 0, 0, 1, 1, 0) << false;
    QTest::newRow("scaleY 1 + 2e-6") << Placement(0, 0, 0, 0, 1, 1 + 2e-6, 0) << false;
    QTest::newRow("centerY -5e-7") << Placement(0, 0, 0, -5e-7, 1, 1, 0) << true;
  }
  void identityTolerance()
  {
    QFETCH(Placement, placement);
    QFETCH(bool, identity);
    QCOMPARE(placement.isIdentity(), identity);
  }

  void matrixMapsPoints_data()
  {
    QTest::addColumn<Placement>("placement");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::newRow("pivot shifted") << Placement(10, 0, 50, 50, 1, 1, 0) << QPointF(50, 50) << QPointF(60, 50);
    QTest::newRow("scaled pivot") << Placement(0, 0, 100, 0, 2, 2, 0) << QPointF(100, 0) << QPointF(100, 0);
    // One unit beside the pivot becomes two: 100 + 2 * (101 - 100) = 102.
    QTest::newRow("scaled beside pivot") << Placement(0, 0, 100, 0, 2, 2, 0) << QPointF(101, 0) << QPointF(102, 0);
    // A positive angle turns counter-clockwise on a screen whose y axis points down.
    QTest::newRow("quarter turn") << Placement(0, 0, 0, 0, 1, 1, M_PI / 2) << QPointF(1, 0) << QPointF(0, -1);
    QTest::newRow("pivot lands at pos + center")
        << Placement(5, 7, 20, 30, 3, 0.5, 1.1) << QPointF(20, 30) << QPointF(25, 37);
  }
  void matrixMapsPoints()
  {
    QFETCH(Placement, placement);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QVERIFY2(nearPoint(placement.getMatrix().map(from), to), qPrintable(QStringLiteral("(%1, %2)")
                                                                            .arg(placement.getMatrix().map(from).x())
                                                                            .arg(placement.getMatrix().map(from).y())));
  }

  // posX is compared with a tolerance, so 1e-13 more is still equal, while the same step in scaleX
  // already makes a difference.
  void equality()
  {
    const Placement a(10, 20, 30, 40, 2, 3, 0.5);
    Placement b = a;
    QVERIFY(a == b);
    b.posX += 1e-13;
    QVERIFY(a == b);
    b = a;
    b.scaleX += 1e-13;
    QVERIFY(!(a == b));
    b = a;
    b.angle = 0.5000001;
    QVERIFY(a != b);
  }

  // With true, the position is changed to make up for the new pivot: it becomes the point the old
  // matrix maps the pivot to, minus the pivot. Three points not on one line fix such a matrix, so
  // the points below prove that the whole layer stays.
  void setCenterKeepsLayerInPlace()
  {
    Placement placement(12, -7, 5, 5, 2, 2, 0.3);
    const QTransform before = placement.getMatrix();
    placement.setCenter(QPointF(30, 40), true);
    QCOMPARE(placement.centerX, 30.0);
    QCOMPARE(placement.centerY, 40.0);
    QVERIFY(placement.posX != 12 || placement.posY != -7);
    for (const QPointF &p : {QPointF(0, 0), QPointF(100, 0), QPointF(-30, 250), QPointF(30, 40)})
      QVERIFY(nearPoint(placement.getMatrix().map(p), before.map(p)));
  }

  void setCenterWithoutKeepingMovesLayer()
  {
    Placement placement(0, 0, 0, 0, 2, 2, 0);
    placement.setCenter(QPointF(10, 0), false);
    QCOMPARE(placement.posX, 0.0);
    // The pivot now lands at pos + center, so the layer moved.
    QVERIFY(nearPoint(placement.getMatrix().map(QPointF(10, 0)), QPointF(10, 0)));
    // 10 + 2 * (0 - 10) = -10, where the origin stayed at 0 before the pivot moved.
    QVERIFY(nearPoint(placement.getMatrix().map(QPointF(0, 0)), QPointF(-10, 0)));
  }

  void interpolate()
  {
    const Placement a(0, 10, 4, 4, 1, 2, 0);
    const Placement b(100, 30, 8, 0, 3, 1, 2 * M_PI);
    QVERIFY(Placement::interpolate(a, b, 0) == a);
    QVERIFY(Placement::interpolate(a, b, 1) == b);
    const Placement half = Placement::interpolate(a, b, 0.5);
    QCOMPARE(half.posX, 50.0);
    QCOMPARE(half.posY, 20.0);
    QCOMPARE(half.centerX, 6.0);
    QCOMPARE(half.scaleX, 2.0);
    QCOMPARE(half.scaleY, 1.5);
    QCOMPARE(half.angle, M_PI); // a plain blend, no shortest arc
    // The matrix comes from the blended values, here a half turn. Blending the two end matrices
    // would give no rotation, since an angle of 2 pi looks like 0 in a matrix.
    QVERIFY(nearMatrix(half.getMatrix(), Placement(50, 20, 6, 2, 2, 1.5, M_PI).getMatrix()));
  }

  void interpolateWithPosition()
  {
    const Placement a(0, 0, 0, 0, 1, 1, 0);
    const Placement b(100, 100, 10, 10, 3, 3, 1);
    // The given point replaces the blended position, which would be (25, 25); the other values are
    // a quarter of the way from a to b.
    const Placement p = Placement::interpolateWithPosition(a, b, 0.25, QPointF(-5, 7));
    QCOMPARE(p.posX, -5.0);
    QCOMPARE(p.posY, 7.0);
    QCOMPARE(p.centerX, 2.5);
    QCOMPARE(p.scaleY, 1.5);
    QCOMPARE(p.angle, 0.25);
    QVERIFY(nearMatrix(p.getMatrix(), Placement(-5, 7, 2.5, 2.5, 1.5, 1.5, 0.25).getMatrix()));
  }

  void fromMatrixReproducesMatrix_data()
  {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("scaleX");
    QTest::addColumn<double>("scaleY");
    const double angles[] = {0, 30, 45, 60, 90, 135, 180, -30, -100, 270};
    const QPair<double, double> scales[] = {{1, 1}, {2, 0.5}, {-1.5, 2}, {3, -0.25}, {-2, -4}};
    for (double angle : angles)
      for (const auto &scale : scales)
        QTest::addRow("%g deg, %g x %g", angle, scale.first, scale.second) << angle << scale.first << scale.second;
  }
  // Compares matrices, not scales and angles, because different values can give the same matrix:
  // scales of -2 and -4 at 0 degrees equal 2 and 4 at 180.
  void fromMatrixReproducesMatrix()
  {
    QFETCH(double, degrees);
    QFETCH(double, scaleX);
    QFETCH(double, scaleY);
    // Built the way a placement builds its own matrix: scale, then its rotation, then the translation.
    const double a = degrees * M_PI / 180.0;
    // QTransform products apply the left factor first. The minus sign on the first sine gives the
    // counter-clockwise turn: at 90 degrees (1, 0) goes to (0, -1) before the translation.
    const QTransform m = QTransform::fromScale(scaleX, scaleY) *
                         QTransform(std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 17, -23);
    const Placement placement = Placement::fromMatrix(m);
    QVERIFY(nearMatrix(placement.getMatrix(), m));
    QCOMPARE(placement.centerX, 0.0);
    QCOMPARE(placement.centerY, 0.0);
  }

  void fromMatrixWithoutRotationIsExact()
  {
    const Placement placement = Placement::fromMatrix(QTransform(3, 0, 0, 0.1, 7.25, -3.5));
    QCOMPARE(placement.scaleX, 3.0);
    QCOMPARE(placement.scaleY, 0.1);
    QCOMPARE(placement.angle, 0.0);
    QCOMPARE(placement.posX, 7.25);
    QCOMPARE(placement.posY, -3.5);
  }

  // Zero scales leave no direction to read an angle from, so scale and angle fall back to those of
  // the identity while the translation is kept.
  void fromSingularMatrix()
  {
    const Placement placement = Placement::fromMatrix(QTransform(0, 0, 0, 0, 4, 5));
    QCOMPARE(placement.scaleX, 1.0);
    QCOMPARE(placement.scaleY, 1.0);
    QCOMPARE(placement.angle, 0.0);
    QCOMPARE(placement.posX, 4.0);
    QCOMPARE(placement.posY, 5.0);
  }
};

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
