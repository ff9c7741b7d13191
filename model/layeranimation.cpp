/*
 * Turns a layer's start and end placements into the transform for one frame of a panel, and draws
 * the path between them for editing. Frames inside the start and end offsets hold a placement
 * still; between them an eased fraction drives either a straight interpolation or a quadratic
 * curve bent by curveControlPoint. The same control point is drawn as stored, in canvas space, but
 * has to be shifted before it can bend the interpolated positions.
 */
#include "layer.h"

#include "easeinout.h"
#include "sketch.h"
#include "vectorobject.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

namespace
{
// Distance in canvas units under which a dragged control point counts as back on the straight path.
const double controlPointTolerance = 8.0;
const double arrowHeadSize = 15.0;
}

bool Layer::isAnimated() const
{
  // Two identity placements count as still before they are compared, whatever else they hold.
  if (startPlacement.isIdentity() && endPlacement.isIdentity())
    return false;
  return !(startPlacement == endPlacement);
}

QTransform Layer::getMatrixAtFrame(int frame, int duration) const
{
  if (!isAnimated() && startPlacement.isIdentity())
    return QTransform();
  if (frame <= StartOffset || frame <= 0)
    return startPlacement.getMatrix();
  // Counted in doubles so that offsets read from a damaged file cannot overflow the frame arithmetic.
  const double last = double(duration) - 1.0;
  // With a duration of 24 and an EndOffset of 4, last is 23 and frames from 20 on hold the end
  // placement; the easing below is then given 19 as its end.
  if (frame >= last + 1.0 - EndOffset)
    return endPlacement.getMatrix();

  const double t = easeInOut(frame, StartOffset, EaseIn, last - EaseOut, last - EndOffset);
  if (hasLinearPath)
    return Placement::interpolate(startPlacement, endPlacement, t).getMatrix();

  // The curve is laid in position space: the control point is shifted by the pivot's start position.
  const QPoint pivot = startPlacement.getMatrix().map(bboxCenter());
  const QPointF start(startPlacement.posX, startPlacement.posY);
  const QPointF end(endPlacement.posX, endPlacement.posY);
  QPainterPath path(start);
  // With the pivot at (300, 200), a start position of (10, 0) and a control point at (400, 100),
  // the curve bends towards (110, -100).
  path.quadTo(curveControlPoint - QPointF(pivot) + start, end);
  return Placement::interpolateWithPosition(startPlacement, endPlacement, t, path.pointAtPercent(t)).getMatrix();
}

bool Layer::isControlPointOnPath() const
{
  const QPointF p = startPlacement.getMatrix().map(QPointF(startPlacement.centerX, startPlacement.centerY));
  const QPointF q = endPlacement.getMatrix().map(QPointF(endPlacement.centerX, endPlacement.centerY));
  // The comparison is strict: a distance of exactly 8 is still off the path.
  return distanceToLine(curveControlPoint, p, q) < controlPointTolerance;
}

void Layer::resetAnimation()
{
  const QPointF center(bboxCenter());
  startPlacement = Placement();
  startPlacement.setCenter(center, true);
  endPlacement = Placement();
  endPlacement.setCenter(center, true);
  currentMatrixPos = StartMatrix;
  hasLinearPath = true;
  EaseIn = 0;
  EaseOut = 0;
  curveControlPoint = QPointF(0, 0);
}

void Layer::drawMotionPath(QPainter *painter, Sketch *sketch) const
{
  QPen pen(QBrush(Qt::blue), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  pen.setDashPattern({5, 5});
  painter->setPen(pen);

  const QPoint center = bboxCenter();
  const QPoint a = startPlacement.getMatrix().map(center);
  const QPoint b = endPlacement.getMatrix().map(center);
  // Both points are rounded to whole units, so a layer whose centre lands on the same point twice
  // gets no path, arrow or number.
  if (a == b)
    return;
  painter->setRenderHint(QPainter::Antialiasing, true);

  QPointF labelAnchor;
  QPointF from;
  if (hasLinearPath) {
    painter->drawLine(a, b);
    labelAnchor = (QPointF(a) + QPointF(b)) / 2.0;
    from = a;
  } else {
    QPainterPath path(a);
    path.quadTo(curveControlPoint, b);
    painter->drawPath(path);
    labelAnchor = path.pointAtPercent(0.5);
    // The arrow takes its direction from the last tenth of the curve, so it follows the bend
    // instead of the line from a to b.
    from = path.pointAtPercent(0.9);
  }
  const double length = QLineF(from, b).length();
  // Guards the division below, as a curve's point at 0.9 can coincide with b.
  if (length < 0.001)
    return;

  const QPointF u = (QPointF(b) - from) / length;
  const QPointF side(u.y(), -u.x());
  pen.setStyle(Qt::SolidLine);
  painter->setPen(pen);
  // For a move to the right, u is (1, 0) and side is (0, -1), so the two strokes start 15 units
  // behind the tip, 15 above and 15 below it.
  painter->drawLine(QPointF(b) - arrowHeadSize * u + arrowHeadSize * side, b);
  painter->drawLine(QPointF(b) - arrowHeadSize * u - arrowHeadSize * side, b);

  painter->setRenderHint(QPainter::Antialiasing, false);
  QFont font = painter->font();
  font.setPointSize(20);
  painter->setFont(font);
  const int lineHeight = QFontMetrics(painter->font()).height();
  const int number = sketch ? sketch->getAnimatedLayerNumber(this) : 1;
  painter->drawText(labelAnchor - QPointF(0, lineHeight / 2), QString::number(number));
}
