/*
 * Builds one matrix from position, pivot, scale and angle, and gets the numbers back from a
 * matrix. The constructors, fromMatrix and setCenter end with updateMatrix, so the placement they
 * leave has a matrix matching its numbers. Comparing and blending use the numbers alone; a blend
 * gets its matrix through the constructor.
 */
#include "placement.h"

#include <cmath>

namespace
{
const double identityTolerance = 1e-6;
const double positionTolerance = 1e-12;

bool nearlyEqual(double a, double b)
{
  return std::fabs(a - b) <= positionTolerance;
}

// For finite values this gives exactly a at t = 0 and exactly b at t = 1; t is not clamped, so
// values outside that range extrapolate.
double blend(double a, double b, double t)
{
  return (1.0 - t) * a + t * b;
}
}

Placement::Placement()
{
  updateMatrix();
}

Placement::Placement(double posX, double posY, double centerX, double centerY, double scaleX, double scaleY,
                     double angle)
    : posX(posX), posY(posY), centerX(centerX), centerY(centerY), scaleX(scaleX), scaleY(scaleY), angle(angle)
{
  updateMatrix();
}

Placement Placement::fromMatrix(const QTransform &m)
{
  Placement placement;
  const double det = m.m11() * m.m22() - m.m12() * m.m21();
  if (m.m12() == 0.0 && m.m21() == 0.0 && det != 0.0) {
    // No rotation: the diagonal is the scale, taken as it stands so that it comes back exactly.
    placement.scaleX = m.m11();
    placement.scaleY = m.m22();
  } else if (det != 0.0) {
    // The placement's own matrix has m11 = sx cos a and m12 = -sx sin a, so the angle is read from the first
    // row; a negative horizontal scale then shows as a half turn and a negative vertical one.
    placement.angle = std::atan2(-m.m12(), m.m11());
    const double c = std::cos(placement.angle);
    const double s = std::sin(placement.angle);
    // Dividing by the larger of the two avoids a divisor near 0: m11 = 0 with m12 = -2 is a
    // quarter turn, so s is 1 and the scale 2.
    placement.scaleX = std::fabs(c) > std::fabs(s) ? m.m11() / c : -m.m12() / s;
    // The rotation has determinant 1, so det is the product of the two scales.
    placement.scaleY = det / placement.scaleX;
  }
  // A matrix with determinant 0 gets here with scales 1 and angle 0 and gives only its
  // translation.
  placement.posX = m.dx();
  placement.posY = m.dy();
  placement.updateMatrix();
  return placement;
}

void Placement::updateMatrix()
{
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // Qt applies the left factor first: the pivot goes to the origin, then scale, turn, and back to
  // the pivot plus the position.
  m_matrix = QTransform::fromTranslate(-centerX, -centerY) * QTransform::fromScale(scaleX, scaleY) *
             QTransform(c, -s, s, c, posX + centerX, posY + centerY);
}

bool Placement::isIdentity() const
{
  return std::fabs(posX) < identityTolerance && std::fabs(posY) < identityTolerance &&
         std::fabs(centerX) < identityTolerance && std::fabs(centerY) < identityTolerance &&
         std::fabs(angle) < identityTolerance && std::fabs(scaleX - 1.0) < identityTolerance &&
         std::fabs(scaleY - 1.0) < identityTolerance;
}

bool Placement::operator==(const Placement &other) const
{
  return nearlyEqual(posX, other.posX) && nearlyEqual(posY, other.posY) && nearlyEqual(centerX, other.centerX) &&
         nearlyEqual(centerY, other.centerY) && scaleX == other.scaleX && scaleY == other.scaleY &&
         angle == other.angle;
}

void Placement::setCenter(const QPointF &center, bool keepInPlace)
{
  const QPointF before = m_matrix.map(QPointF(0, 0));
  centerX = center.x();
  centerY = center.y();
  updateMatrix();
  if (!keepInPlace)
    return;
  // A new pivot changes only the translation, so the shift of one point holds for all. At scale 2,
  // moving the pivot from 0 to 10 takes the origin to -10, and the position grows by 10.
  const QPointF shift = before - m_matrix.map(QPointF(0, 0));
  posX += shift.x();
  posY += shift.y();
  updateMatrix();
}

Placement Placement::interpolate(const Placement &a, const Placement &b, double t)
{
  return interpolateWithPosition(a, b, t, QPointF(blend(a.posX, b.posX, t), blend(a.posY, b.posY, t)));
}

Placement Placement::interpolateWithPosition(const Placement &a, const Placement &b, double t, const QPointF &position)
{
  // The angle blends as a plain number: from 0 to a full turn it passes the half turn at t = 0.5.
  return Placement(position.x(), position.y(), blend(a.centerX, b.centerX, t), blend(a.centerY, b.centerY, t),
                   blend(a.scaleX, b.scaleX, t), blend(a.scaleY, b.scaleY, t), blend(a.angle, b.angle, t));
}
