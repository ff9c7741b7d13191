/*
 * Paints the square stamp pictures for the paint brush, airbrush and eraser, and the circle cursor
 * that shows a brush's width on screen. The stamp functions keep no state: each cuts the size to
 * whole pixels and draws on a transparent square. BrushCursor keeps its last diameter and picture;
 * update() clamps the zoomed size and makes a new picture only when the result differs or there is
 * no picture yet.
 */
#include "brushstamp.h"

#include "toolcursor.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace
{

constexpr double kLargestCursor = 2000.0;

QImage transparentSquare(int side)
{
  if (side <= 0)
    return QImage();
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QRadialGradient centredGradient(double size)
{
  const QPointF centre(size / 2.0, size / 2.0);
  return QRadialGradient(centre, size / 2.0, centre);
}

} // namespace

QImage BrushStamp::paintBrush(double size, const QColor &colour)
{
  const int side = int(size);
  QImage stamp = transparentSquare(side);
  // The disc is side - 2 wide, so below 3 nothing is left to draw and the square stays
  // transparent. A size of 10 gives a disc 8 wide.
  if (side < 3)
    return stamp;
  QPainter painter(&stamp);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(1.0, 1.0, side - 2, side - 2));
  return stamp;
}

QImage BrushStamp::airBrush(double size, const QColor &colour)
{
  const int side = int(size);
  QImage stamp = transparentSquare(side);
  if (stamp.isNull())
    return stamp;
  QRadialGradient gradient = centredGradient(size);
  for (int i = 0; i <= 9; ++i) {
    const double t = i / 9.0;
    QColor stop = colour;
    // The factor falls smoothly from 0.2 at t = 0 through about 0.148 at t = 1/3 to 0 at t = 1;
    // the max keeps rounding from making it negative.
    stop.setAlphaF(colour.alphaF() * std::max(0.0, 0.2 - (0.6 - 0.4 * t) * t * t));
    gradient.setColorAt(t, stop);
  }
  QPainter painter(&stamp);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawEllipse(QRectF(0.0, 0.0, side, side));
  return stamp;
}

QImage BrushStamp::eraser(double size)
{
  const int side = int(size);
  QImage stamp = transparentSquare(side);
  if (stamp.isNull())
    return stamp;
  QRadialGradient gradient = centredGradient(size);
  gradient.setColorAt(0.0, QColor(255, 255, 255, 255));
  gradient.setColorAt(0.6, QColor(255, 255, 255, 255));
  gradient.setColorAt(1.0, QColor(255, 255, 225, 0));
  QPainter painter(&stamp);
  // Beyond the radius the gradient continues its last stop, whose alpha is 0, so the corners stay
  // transparent.
  painter.fillRect(stamp.rect(), gradient);
  return stamp;
}

BrushCursor::BrushCursor(Kind kind) : m_kind(kind) {}

double BrushCursor::clampedDiameter(double size, double zoom) const
{
  // Size 5 at zoom 0.5 gives 2 for the eraser, cut to whole pixels, 3 for the pencil, its minimum,
  // and 2.5 for the brush.
  switch (m_kind) {
  case Kind::Eraser: {
    const int side = int(size * zoom);
    return side <= 0 ? 1 : std::min(side, int(kLargestCursor));
  }
  case Kind::Pencil:
    return std::clamp(size * zoom, 3.0, kLargestCursor);
  case Kind::Brush:
    break;
  }
  return std::clamp(size * zoom, 1.0, kLargestCursor);
}

bool BrushCursor::update(double size, double zoom)
{
  const double wanted = clampedDiameter(size, zoom);
  if (wanted == m_diameter && !m_picture.isNull())
    return false;
  m_diameter = wanted;
  if (m_kind == Kind::Pencil && wanted <= 4.0)
    m_picture = ToolCursorCache::instance().resourcePicture(QStringLiteral("pencilCursor"));
  else
    m_picture = circlePicture(int(wanted), wanted);
  return true;
}

QPixmap BrushCursor::circlePicture(int side, double diameter)
{
  QPixmap picture(side, side);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setBrush(Qt::NoBrush);
  const double c = diameter / 2.0;
  painter.setPen(Qt::black);
  // A one-pixel outline reaches one pixel past its rectangle, so side - 1 keeps it inside the
  // picture.
  painter.drawEllipse(QRect(0, 0, side - 1, side - 1));
  painter.drawPoint(QPointF(c, c));
  painter.setPen(Qt::white);
  if (side > 3)
    painter.drawEllipse(QRect(1, 1, side - 3, side - 3));
  painter.drawPoint(QPointF(c - 1, c));
  painter.drawPoint(QPointF(c + 1, c));
  painter.drawPoint(QPointF(c, c - 1));
  painter.drawPoint(QPointF(c, c + 1));
  return picture;
}
