/*
 * Builds a curved, tapering arrow as one closed polygon and paints it with text along its centre
 * line. Start, mid, end, the two widths and the edge are the source values; updateOutline()
 * derives the side points and the polygon from them, and updateTextAngle() the reading direction.
 * A change to a source value must refresh what depends on it, because painting, bounds and hit
 * tests use the stored polygon. Handle drags are projected onto the arrow's own axes before they
 * become widths or an edge.
 */
#include "arrow.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const int curvePointCount = 50;
const double pointTolerance = 1e-4;

double length(const QPointF &v)
{
  return std::hypot(v.x(), v.y());
}

double dot(const QPointF &a, const QPointF &b)
{
  return a.x() * b.x() + a.y() * b.y();
}

// The unit normal (-v.y, v.x) / |v|; null for a null vector.
QPointF normal(const QPointF &v)
{
  const double l = length(v);
  return l == 0.0 ? QPointF() : QPointF(-v.y(), v.x()) / l;
}

void appendQuadCurve(QPolygonF &polygon, const QPointF &from, const QPointF &control, const QPointF &to)
{
  for (int i = 0; i < curvePointCount; ++i) {
    const double t = double(i) / (curvePointCount - 1);
    const double u = 1.0 - t;
    polygon << u * u * from + 2.0 * t * u * control + t * t * to;
  }
}
}

Arrow::Arrow() : VectorObject(ArrowType)
{
  updateOutline();
  updateTextAngle();
}

Arrow::Arrow(const QPointF &start, const QPointF &end)
    : VectorObject(ArrowType), m_start(start), m_end(end), m_mid((start + end) / 2.0)
{
  const double l = length(end - start);
  m_startWidth = m_endWidth = 0.1 * l;
  m_edge = QPointF(-0.2 * l, -0.2 * l);
  updateOutline();
  updateTextAngle();
}

QPointF Arrow::getNeck() const
{
  const QPointF v = m_end - m_mid;
  if (v.isNull())
    return m_end;
  // Edge x is negative, so this steps back from the tip: an arrow made from (0,0) to (100,0) has
  // mid (50,0) and edge (-20,-20), which puts the neck at (80,0).
  return m_end + m_edge.x() * v / length(v);
}

void Arrow::updateOutline()
{
  const QPointF neck = getNeck();
  const QPointF shaft = m_mid - m_start;
  if (length(shaft) < pointTolerance) {
    m_startLeft = m_startRight = m_start;
  } else {
    m_startLeft = m_start + m_startWidth * normal(shaft);
    m_startRight = m_start - m_startWidth * normal(shaft);
  }

  const QPointF head = m_end - m_mid;
  if (length(head) < pointTolerance) {
    m_headLeft = m_headRight = m_end;
  } else {
    const QPointF u = head / length(head);
    m_headLeft = m_end + m_edge.x() * u - m_edge.y() * normal(head);
    m_headRight = m_end + m_edge.x() * u + m_edge.y() * normal(head);
  }

  const double a = length(m_mid - m_start);
  const double b = length(neck - m_mid);
  const double t = a + b > 0.0 ? a / (a + b) : 0.0;
  // The width at mid depends on how far along the shaft mid lies: with a = 50, b = 30 and widths
  // 10 and 20, t is 0.625 and w is 16.25.
  const double w = (1.0 - t) * m_startWidth + t * m_endWidth;
  const QPointF d = (neck - m_start) / 2.0;
  m_midLeft = m_mid + w * normal(d);
  m_midRight = m_mid - w * normal(d);

  m_endLeft = neck + m_endWidth * normal(neck - m_mid);
  m_endRight = neck - m_endWidth * normal(neck - m_mid);

  m_outline.clear();
  // The points run once round the arrow: across the start, along the left side, round the head and
  // back along the right. The order matters, as the polygon joins them in sequence.
  m_outline << m_startRight << m_startLeft;
  appendQuadCurve(m_outline, m_startLeft, m_midLeft, m_endLeft);
  m_outline << m_headLeft << m_end << m_headRight << m_endRight;
  appendQuadCurve(m_outline, m_endRight, m_midRight, m_startRight);
}

void Arrow::updateTextAngle()
{
  // With x passed first, the angle is measured from the downward axis and its sign follows x: an
  // end straight to the right gives 90, to the left -90. isTextReversed() relies on that sign.
  m_textAngle = int(std::atan2(m_end.x() - m_start.x(), m_end.y() - m_start.y()) / M_PI * 180.0);
}

void Arrow::setStart(const QPointF &point)
{
  m_start = point;
  updateOutline();
  updateTextAngle();
}

void Arrow::setMid(const QPointF &point)
{
  m_mid = point;
  updateOutline();
  updateTextAngle();
}

void Arrow::setEnd(const QPointF &point)
{
  m_end = point;
  updateOutline();
  updateTextAngle();
}

void Arrow::setStartWidthAt(const QPointF &p)
{
  const QPointF d = m_mid - m_start;
  if (d.isNull())
    return;
  // The distance is signed: a drag across to the other side of the shaft comes out negative, and
  // setStartWidth() ignores it.
  setStartWidth(dot(p - m_start, normal(d)));
}

void Arrow::setEndWidthAt(const QPointF &p)
{
  const QPointF head = m_end - m_mid;
  if (length(head) < 1e-7)
    return;
  setEndWidth(std::fabs(dot(p - m_end, normal(head))));
}

void Arrow::setEdgeAt(const QPointF &p)
{
  const QPointF head = m_end - m_mid;
  if (length(head) < pointTolerance)
    return;
  const QPointF q = p - m_end;
  // The head keeps pointing forwards and keeps a width, however far the handle is dragged.
  m_edge = QPointF(std::min(dot(q, head / length(head)), -0.001), std::min(-dot(q, normal(head)), -0.001));
  updateOutline();
}

void Arrow::setStartWidth(double width)
{
  if (width <= 1.0)
    return;
  m_startWidth = width;
  updateOutline();
}

void Arrow::setEndWidth(double width)
{
  // The head's half-width is the last limit and wins even below 1: with edge y -20, a width of 35
  // becomes 20. Set the edge before the end width, since a default arrow's null edge would force
  // the width to 0.
  m_endWidth = std::min(std::max(width, 1.0), std::fabs(m_edge.y()));
  updateOutline();
}

void Arrow::setEdge(const QPointF &edge)
{
  m_edge = edge;
  updateOutline();
}

std::array<QPointF, 6> Arrow::handleCenters() const
{
  return {m_start, m_mid, m_end, m_startLeft, m_endLeft, m_headLeft};
}

ArrowHandle Arrow::getHandleAt(const QPointF &point) const
{
  const QPointF p = point.toPoint();
  // The hit square keeps its size on screen: 8 units at zoom 1, 4 at zoom 2. Where squares
  // overlap, the earlier handle in ArrowHandle order wins.
  const double h = 8.0 / m_zoom;
  const std::array<QPointF, 6> handles = handleCenters();
  for (int i = 0; i < int(handles.size()); ++i)
    if (QRectF(handles[i] - QPointF(h / 2, h / 2), QSizeF(h, h)).contains(p))
      return ArrowHandle(ArrowStartHandle + i);
  return NoArrowHandle;
}

int Arrow::getTextPixelSize() const
{
  const double size = 2.0 * std::min(m_startWidth, m_endWidth);
  // Widths from a damaged file may lie beyond what an int holds, or be no number at all: then no text.
  return size >= 0.0 && size < double(std::numeric_limits<int>::max()) ? int(size) : 0;
}

QList<ArrowGlyph> Arrow::layoutText(const QFontMetricsF &metrics) const
{
  // Ending at the neck keeps the text off the head; mid is the curve's control point, so the curve
  // bends towards it without having to pass through it.
  QPainterPath path(m_start);
  path.quadTo(m_mid, getNeck());
  const double curveLength = path.length();
  const QString text = metrics.elidedText(ArrowText, Qt::ElideRight, curveLength);
  const bool reversed = isTextReversed();
  const double textWidth = metrics.horizontalAdvance(text);
  // Reversed text starts at its far end and walks back: on a curve of 80 with text 30 wide, it
  // runs from 55 down to 25 instead of from 25 up to 55.
  const double center = reversed ? curveLength / 2 + textWidth / 2 : curveLength / 2 - textWidth / 2;

  QList<ArrowGlyph> glyphs;
  double advance = 0.0;
  for (const QChar character : text) {
    const double percent = path.percentAtLength(reversed ? center - advance : center + advance);
    glyphs.append({character, path.pointAtPercent(percent), path.angleAtPercent(percent)});
    advance += metrics.horizontalAdvance(character);
  }
  return glyphs;
}

void Arrow::paintText(QPainter *painter) const
{
  const int pixelSize = getTextPixelSize();
  // A font needs a positive size; text on so thin an arrow would not be readable anyway.
  if (pixelSize < 1)
    return;
  QFont font;
  font.setPixelSize(pixelSize);
  painter->setFont(font);
  const double baselineShift = std::min(m_startWidth, m_endWidth) / 2;
  const bool reversed = isTextReversed();
  for (const ArrowGlyph &glyph : layoutText(QFontMetricsF(painter->font()))) {
    painter->save();
    painter->translate(glyph.position);
    // The path's angles run counter-clockwise and the painter's clockwise, hence the minus. The
    // half turn for reversed text has to precede the baseline shift, so that the shift follows the
    // glyph's own downward direction.
    painter->rotate(-glyph.angle);
    if (reversed)
      painter->scale(-1, -1);
    painter->translate(0, baselineShift);
    painter->setPen(Qt::black);
    painter->drawText(QPointF(0, 0), QString(glyph.character));
    painter->restore();
  }
}

void Arrow::paint(QPainter *painter, bool forOutput)
{
  Q_UNUSED(forOutput);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  // A pen of width 0 would still draw a one-pixel line in Qt, so no border needs NoPen.
  if (BorderSize != 0)
    painter->setPen(QPen(QBrush(Qt::black), BorderSize, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
  else
    painter->setPen(Qt::NoPen);
  painter->setBrush(QBrush(m_fillColor, Qt::SolidPattern));
  painter->drawPolygon(m_outline, Qt::OddEvenFill);
  if (!ArrowText.isEmpty())
    paintText(painter);
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->restore();
}

void Arrow::drawHandles(QPainter *painter, double zoom)
{
  if (dragging)
    return;
  // getHandleAt() tests against this zoom, so it follows the last drawing of the handles outside a
  // drag.
  m_zoom = zoom;
  m_handleSize = 5.0 / zoom;
  painter->setPen(Qt::blue);
  painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
  const double radius = m_handleSize / 2;
  for (const QPointF &center : handleCenters())
    painter->drawEllipse(center, radius, radius);
}

QRectF Arrow::boundingRect() const
{
  return m_outline.boundingRect();
}

bool Arrow::contains(const QPoint &point) const
{
  // The same fill rule as in paint(), so a spot left unfilled where the outline overlaps itself
  // does not count as a hit.
  return m_outline.containsPoint(point, Qt::OddEvenFill);
}

VectorObject *Arrow::clone() const
{
  // Only source values are copied and the rest is rebuilt; the zoom and the dragging flag start
  // afresh. The caller receives a new object.
  auto *copy = new Arrow();
  copy->m_start = m_start;
  copy->m_end = m_end;
  copy->m_mid = m_mid;
  copy->m_startWidth = m_startWidth;
  copy->m_endWidth = m_endWidth;
  copy->m_edge = m_edge;
  copy->BorderSize = BorderSize;
  copy->m_fillColor = m_fillColor;
  copy->ArrowText = ArrowText;
  copy->updateOutline();
  copy->updateTextAngle();
  return copy;
}

void Arrow::translate(const QPointF &delta)
{
  // All three points move together, so the direction from start to end, and with it the text
  // angle, stays as it was.
  m_start += delta;
  m_mid += delta;
  m_end += delta;
  updateOutline();
}
