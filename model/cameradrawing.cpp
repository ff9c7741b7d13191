/*
 * Paints the camera's frames, the paths between them and their handles, and finds the handle under
 * a point. paintHandles leaves the handle and mark sizes and the view matrix in the camera, and
 * getHandleAt reads them later, so hits match what was last drawn. Drawing and hit test share the
 * helpers that place corners, link icons and centre squares, while the rotation handle and the
 * direction marks are placed separately in each and must be changed together. Sizes are divided by
 * the zoom to stay constant on the screen.
 */
#include "camera.h"

#include "modelcontext.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace
{
const QColor selectionColor(255, 198, 0);
const QColor pathColor(255, 0, 0);
const QColor cornerPathColor(180, 0, 0);
const QColor markFrameColor(180, 180, 180);
const QColor markGlyphColor(120, 120, 120);

// A turning corner path gets a point per ten units of arc; a frame scaled to absurd sizes (a damaged file)
// must not make that millions of points.
const double maxCornerPathPoints = 4096.0;

// Handle sizes before the first drawHandles call, as drawn at zoom 1.
const double defaultHandleSize = 6.0;
const double defaultMarkSize = 5.0;

// The length of the mapped unit x vector, which a rotation leaves alone: scale 2 turned by 30
// degrees has m11 1.732 and m12 1, giving 2. A degenerate matrix yields 1 because callers divide
// by the result.
double matrixZoom(const QTransform &matrix)
{
  const double zoom = std::sqrt(matrix.m11() * matrix.m11() + matrix.m12() * matrix.m12());
  return zoom > 0.0 ? zoom : 1.0;
}

// Turns a vector by an angle in radians the way the camera's rotation turns it on the screen.
QPointF rotated(const QPointF &v, double radians)
{
  // With y growing downwards a positive angle turns clockwise: (1, 0) by 90 degrees becomes (0,
  // 1), pointing down.
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return QPointF(v.x() * c - v.y() * s, v.x() * s + v.y() * c);
}

QRectF squareAt(double x, double y, double side)
{
  return QRectF(x, y, side, side);
}

// Squares of the handle size inside the corners, bottom-left, top-left, top-right, bottom-right.
QList<QRectF> cornerSquares(const QRectF &rect, double s)
{
  // getHandleAt adds the index in this list to the bottom-left handle's value, so the order must
  // match CameraHandle.
  return {squareAt(rect.left(), rect.bottom() - s, s), squareAt(rect.left(), rect.top(), s),
          squareAt(rect.right() - s, rect.top(), s), squareAt(rect.right() - s, rect.bottom() - s, s)};
}

QRectF rotationSquare(const QRectF &rect, double s)
{
  return squareAt(rect.right() - s / 2, rect.center().y() - s / 2, s);
}

// The link icon sits above the top-left corner of frame A and above the top-right corner of frame B.
QRectF linkIconRect(const QRectF &rect, double s, int which)
{
  // For s = 6 the icon of frame A spans left + 6 to left + 21, that of frame B right - 21 to right
  // - 6. Both end 6 above the frame, just clear of the border band, which reaches 5 at zoom 1.
  const double left = which == 0 ? rect.left() + s : rect.right() - 3.5 * s;
  return QRectF(left, rect.top() - 2 * s, 2.5 * s, s);
}

QRectF centerSquare(const QPointF &center, double m)
{
  return squareAt(center.x() - m / 2, center.y() - m / 2, 1.5 * m);
}
}

bool isNearRectBorder(const QPointF &point, const QRectF &rect, double zoom)
{
  const double e = 5.0 / (zoom > 0.0 ? zoom : 1.0);
  return rect.adjusted(-e, -e, e, e).contains(point) && !rect.adjusted(e, e, -e, -e).contains(point);
}

void drawLinkIcon(QPainter *painter, const QRectF &rect, double size, bool linked)
{
  // The second ring is shifted by size, so two rings 1.5 * size wide overlap by half of size and
  // together fill the 2.5 * size of linkIconRect.
  QRectF ring(rect.x(), rect.y(), 1.5 * size, rect.height());
  const double inset = 0.3 * size;
  auto inner = [inset](const QRectF &r) { return r.adjusted(inset, inset, -inset, -inset); };
  if (linked) {
    painter->drawEllipse(ring);
    painter->drawEllipse(inner(ring));
    ring.translate(size, 0);
    painter->drawEllipse(ring);
    painter->drawEllipse(inner(ring));
    return;
  }
  // Unlinked rings move 0.3 * size outwards each, leaving a gap of 0.1 * size between them. Qt
  // counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, so the left ring
  // is open on its right from -45 to 45 degrees and the right ring mirrors it.
  ring.translate(-0.3 * size, 0);
  painter->drawArc(ring, -45 * 16, -270 * 16);
  painter->drawArc(inner(ring), -45 * 16, -270 * 16);
  ring.translate(0.6 * size + size, 0);
  painter->drawArc(ring, 225 * 16, 270 * 16);
  painter->drawArc(inner(ring), 225 * 16, 270 * 16);
}

void drawDirectionMark(QPainter *painter, const QRectF &rect)
{
  painter->setPen(QPen(markFrameColor, 0));
  painter->drawRect(rect);
  painter->setPen(QPen(markGlyphColor, 0));
  const QPointF c = rect.center();
  const double d = 0.3 * rect.width();
  const QPointF tip(c.x() + d, c.y());
  painter->drawLine(QPointF(c.x() - d, c.y()), tip);
  painter->drawLine(QPointF(c.x(), rect.top()), tip);
  painter->drawLine(QPointF(c.x(), rect.bottom()), tip);
}

void Camera::paintFrames(QPainter *painter, bool forOutput)
{
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(Qt::NoBrush);
  const QTransform view = painter->worldTransform();
  // Output renders may run on a worker and must not move the matrix the canvas's hit tests use.
  if (!forOutput)
    m_viewMatrix = view;
  const double zoom = matrixZoom(view);
  const ModelContext *context = ModelContext::instance();

  auto drawFrame = [&](int which, bool selected, const QColor &frameColor, const QString &label) {
    const QColor color = selected && !forOutput ? selectionColor : frameColor;
    painter->setPen(QPen(color, 1.5 / zoom, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter->save();
    // The left factor of a QTransform product acts first: the frame is turned in canvas
    // coordinates, then mapped by the view.
    painter->setWorldTransform(getRotationMatrix(which, true) * view);
    const QRectF rect = which == 0 ? getStartRect() : getEndRect();
    painter->drawRect(rect);
    QFont font = painter->font();
    font.setPointSize(20);
    painter->setFont(font);
    painter->drawText(QPointF(rect.x() + 5, rect.y() + 25), label);
    painter->restore();
  };
  if (startPlaced)
    drawFrame(0, startSelected, context->getCameraAColor(), StartLabel);
  if (endPlaced)
    drawFrame(1, endSelected, context->getCameraBColor(), EndLabel);

  if (startPlaced && endPlaced && !dragging) {
    // drawCornerPath leaves its own pen and brush on the painter.
    painter->save();
    for (int sx : {-1, 1})
      for (int sy : {-1, 1})
        drawCornerPath(painter, zoom, sx, sy);
    painter->restore();
  }
  painter->setRenderHint(QPainter::Antialiasing, false);
}

void Camera::paintHandles(QPainter *painter, double zoom)
{
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(Qt::NoPen);
  // At zoom 2 the handle is 3 canvas units wide and so still 6 on the screen. getHandleAt and
  // isControlPointOnPath use the stored value.
  m_handleSize = defaultHandleSize / zoom;
  m_markSize = defaultMarkSize / zoom;
  // Must be set before the frames are drawn: getRotationMatrix(which, false) below builds on it,
  // and setWorldTransform replaces the painter's matrix entirely.
  m_viewMatrix = painter->worldTransform();
  const ModelContext *context = ModelContext::instance();

  if (startPlaced && endPlaced) {
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QBrush(pathColor), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    if (hasLinearPath) {
      painter->drawLine(m_startPos, m_endPos);
    } else {
      QPainterPath path(m_startPos);
      path.quadTo(curveControlPoint, m_endPos);
      painter->drawPath(path);
    }
  }

  auto drawFrame = [&](int which, bool selected, const QColor &frameColor) {
    painter->setPen(QPen(selected ? selectionColor : frameColor, 0));
    painter->setBrush(Qt::white);
    painter->save();
    painter->setWorldTransform(getRotationMatrix(which, false));
    drawFrameHandles(painter, which == 0 ? getStartRect() : getEndRect(), which);
    painter->restore();
  };
  if (startPlaced)
    drawFrame(0, startSelected, context->getCameraAColor());
  if (endPlaced)
    drawFrame(1, endSelected, context->getCameraBColor());

  painter->setBrush(Qt::NoBrush);
  painter->setRenderHint(QPainter::Antialiasing, false);
}

void Camera::drawFrameHandles(QPainter *painter, const QRectF &rect, int which)
{
  // drawDirectionMark changes the pen, and the centre square drawn last needs the frame's colour
  // again.
  const QPen entryPen = painter->pen();
  const double s = m_handleSize;
  const double m = m_markSize;
  const QPointF center = rect.center();

  for (const QRectF &square : cornerSquares(rect, s))
    painter->drawRect(square);
  const double radius = 0.8 * s;
  // Starting at 90 degrees and spanning 180, the chord is the left half of the circle, so the
  // rotation handle is a half disc inside the right edge.
  painter->drawChord(QRectF(rect.right() - radius, center.y() - radius, 2 * radius, 2 * radius), 90 * 16, 180 * 16);
  drawLinkIcon(painter, linkIconRect(rect, s, which), s, which == 0 ? startCameraLinked : endCameraLinked);
  if (startPlaced && endPlaced) {
    // The mark adjoins the centre square, which spans -2.5 to 5 around the centre for m = 5: the
    // mark of A covers 5 to 15, that of B -12.5 to -2.5.
    const double left = which == 0 ? center.x() + m : center.x() - 2.5 * m;
    drawDirectionMark(painter, QRectF(left, center.y() - m / 2, 2 * m, 1.5 * m));
  }
  painter->setPen(entryPen);
  painter->drawRect(centerSquare(center, m));
}

void Camera::drawCornerPath(QPainter *painter, double zoom, int sx, int sy)
{
  const QColor color = startSelected && endSelected ? selectionColor : cornerPathColor;
  painter->setPen(QPen(QBrush(color), 1.5 / zoom, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
  painter->setBrush(Qt::NoBrush);

  const QRectF startRect = getStartRect();
  const QRectF endRect = getEndRect();
  // Corners are offsets from the frame's centre, so they can be turned before the centre is added;
  // sx and sy of -1 mean left and top.
  const QPointF startCorner(sx * startRect.width() / 2, sy * startRect.height() / 2);
  const QPointF endCorner(sx * endRect.width() / 2, sy * endRect.height() / 2);
  const double startRadians = m_startAngle * M_PI / 180.0;
  const double endRadians = m_endAngle * M_PI / 180.0;

  QPointF from;
  QPointF tip;
  if (hasLinearPath && std::abs(startRadians - endRadians) > 0.001) {
    const double reach =
        std::max(std::hypot(startCorner.x(), startCorner.y()), std::hypot(endCorner.x(), endCorner.y()));
    // The longer corner radius times the turn bounds the arc, a tenth of which is the number of
    // points: a radius of 500 turning by 90 degrees gives 78.5, so 78 points.
    const double k = reach * std::abs(startRadians - endRadians) / 10.0;
    // At least 10 points keep n - 1 from being zero below. The cap comes before the conversion
    // because a double too large for int has no defined result.
    const int n = k < 10.0 || !std::isfinite(k) ? 10 : int(std::min(k, maxCornerPathPoints));
    QPolygonF points;
    for (int i = 0; i < n; ++i) {
      const double f = double(i) / (n - 1);
      // The unturned corner is interpolated first and turned by the interpolated angle afterwards,
      // so the corner follows an arc instead of cutting straight across.
      const QPointF corner = (1 - f) * startCorner + f * endCorner;
      points << (1 - f) * m_startPos + f * m_endPos + rotated(corner, (1 - f) * startRadians + f * endRadians);
    }
    painter->drawPolyline(points);
    from = points.at(n - 2);
    tip = points.at(n - 1);
  } else if (hasLinearPath) {
    from = m_startPos + rotated(startCorner, startRadians);
    tip = m_endPos + rotated(endCorner, endRadians);
    painter->drawLine(from, tip);
  } else {
    const QPointF a = getRotationMatrix(0, true).map(m_startPos + startCorner);
    const QPointF b = getRotationMatrix(1, true).map(m_endPos + endCorner);
    QPainterPath path(a);
    // The control point is shifted by the start corner's offset from its centre: with the centre
    // at (0, 0) and the corner at (-20, -10), a control point of (100, 50) becomes (80, 40).
    path.quadTo(curveControlPoint - m_startPos + a, b);
    painter->drawPath(path);
    // QPainterPath stores a quadratic curve as a cubic, so the element before the last is a
    // control point and gives the tangent at the end.
    from = path.elementAt(path.elementCount() - 2);
    tip = path.elementAt(path.elementCount() - 1);
  }

  const double length = std::hypot(tip.x() - from.x(), tip.y() - from.y());
  // A path without length has no direction, and dividing by it would fail.
  if (length <= 0.0)
    return;
  const QPointF u = (tip - from) / length;
  const QPointF side(u.y(), -u.x());
  // The arrowhead ends at the tip and is 2 * d long and 2 * d wide, 12 on the screen.
  const double d = 6.0 / zoom;
  painter->setPen(Qt::NoPen);
  painter->setBrush(color);
  painter->drawPolygon(QPolygonF({tip - 2 * d * u + d * side, tip, tip - 2 * d * u - d * side}));
}

CameraHandle Camera::getHandleAt(const QPointF &point) const
{
  const double s = m_handleSize > 0.0 ? m_handleSize : defaultHandleSize;
  const double m = m_markSize > 0.0 ? m_markSize : defaultMarkSize;
  const double zoom = matrixZoom(m_viewMatrix);
  // Undoing each frame's rotation on the point lets the tests below use upright rectangles; the
  // view matrix is left out because point is in canvas coordinates.
  const QPointF pA = getRotationMatrix(0, true).inverted().map(point);
  const QPointF pB = getRotationMatrix(1, true).inverted().map(point);
  const QRectF rectA = getStartRect();
  const QRectF rectB = getEndRect();

  QRectF centerA = centerSquare(m_startPos, m);
  QRectF centerB = centerSquare(m_endPos, m);
  if (startPlaced && endPlaced) {
    // Both centre areas also cover their direction marks.
    centerA.setWidth(4 * m);
    // For m = 5 the area of B runs from 12.5 left of its centre to 7.5 right of it, while that of
    // A runs from 2.5 left to 17.5 right.
    centerB = QRectF(centerB.left() - 2 * m, centerB.top(), 4 * m, centerB.height());
  }

  // Where both centre areas lie under the point, the path is picked, so neither centre hides the
  // other.
  if (endPlaced && centerA.contains(pA) && centerB.contains(pB))
    return PathHandle;
  // The corner, rotation, border and link handles of frame A (which 0) or B (which 1) under p, given in that
  // frame's unrotated coordinates.
  auto frameHandleAt = [&](const QPointF &p, const QRectF &rect, int which) {
    // Corners and the rotation handle overlap the border band and must be tested before it, or the
    // band would take their clicks.
    const bool start = which == 0;
    const QList<QRectF> corners = cornerSquares(rect, s);
    for (int i = 0; i < corners.size(); ++i)
      if (corners.at(i).contains(p))
        return CameraHandle((start ? StartBottomLeftHandle : EndBottomLeftHandle) + i);
    if (rotationSquare(rect, s).contains(p))
      return start ? StartRotationHandle : EndRotationHandle;
    if (isNearRectBorder(p, rect, zoom))
      return start ? StartBorderHandle : EndBorderHandle;
    if (linkIconRect(rect, s, which).contains(p))
      return start ? StartLinkHandle : EndLinkHandle;
    return NoCameraHandle;
  };

  // Frame A is tested completely before frame B and so wins where their handles overlap.
  if (centerA.contains(pA))
    return StartCenterHandle;
  if (const CameraHandle handle = frameHandleAt(pA, rectA, 0); handle != NoCameraHandle)
    return handle;
  if (!endPlaced)
    return NoCameraHandle;
  if (centerB.contains(pB))
    return EndCenterHandle;
  if (const CameraHandle handle = frameHandleAt(pB, rectB, 1); handle != NoCameraHandle)
    return handle;

  // The path comes last and yields to the handles of both frames. QPainterPath::contains tests the
  // filled area, so a point between the curve and the straight line joining its ends also counts.
  if (!hasLinearPath) {
    QPainterPath path(m_startPos);
    path.quadTo(curveControlPoint, m_endPos);
    return path.contains(point) ? PathHandle : NoCameraHandle;
  }
  const QPolygonF band({QPointF(m_startPos.x(), m_startPos.y() - s), QPointF(m_endPos.x(), m_endPos.y() - s),
                        QPointF(m_endPos.x(), m_endPos.y() + s), QPointF(m_startPos.x(), m_startPos.y() + s)});
  return band.containsPoint(point, Qt::OddEvenFill) ? PathHandle : NoCameraHandle;
}
