#pragma once

#include <QPointF>
#include <QTransform>

// The seven numbers that put a layer's pixels on the canvas, with the matrix built from them.
// A positive angle (radians) turns the layer counter-clockwise on the screen, unlike QTransform::rotate.
// Whoever changes one of the public numbers calls updateMatrix() before the matrix is read again.
class Placement
{
public:
  Placement();
  Placement(double posX, double posY, double centerX, double centerY, double scaleX, double scaleY, double angle);

  // A placement whose matrix equals a rotation-and-scale matrix m (position from its translation, pivot 0).
  static Placement fromMatrix(const QTransform &m);

  void updateMatrix();
  QTransform getMatrix() const { return m_matrix; }

  bool isIdentity() const;
  // Positions and pivots compare fuzzily, scales and angle exactly; the matrix is not compared.
  bool operator==(const Placement &other) const;
  bool operator!=(const Placement &other) const { return !(*this == other); }

  // Moves the pivot; with keepInPlace the position compensates so that no pixel moves on the canvas.
  void setCenter(const QPointF &center, bool keepInPlace);

  static Placement interpolate(const Placement &a, const Placement &b, double t);
  // As interpolate, but the position is the given point instead of a blend.
  static Placement interpolateWithPosition(const Placement &a, const Placement &b, double t, const QPointF &position);

  double posX = 0.0;
  double posY = 0.0;
  double centerX = 0.0;
  double centerY = 0.0;
  double scaleX = 1.0;
  double scaleY = 1.0;
  double angle = 0.0;

private:
  QTransform m_matrix;
};
