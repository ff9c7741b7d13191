/*
 * Measures the distance from a point to a line, as used for hitting thin shapes.
 */
#include "vectorobject.h"

#include <QLineF>

#include <cmath>

double distanceToLine(const QPointF &point, const QPointF &p, const QPointF &q)
{
  const double length = QLineF(p, q).length();
  if (length == 0.0)
    return QLineF(p, point).length();
  // The cross product divided by the length gives the height above the line.
  return std::fabs((point.x() - p.x()) * (q.y() - p.y()) - (point.y() - p.y()) * (q.x() - p.x())) / length;
}
