#include "thickstrokepainter.h"

#include "scaleddab.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace
{

TThickPoint linearPoint(const TThickPoint &a, const TThickPoint &b, double t)
{
  return a * (1.0 - t) + b * t;
}

TThickPoint quadraticPoint(const TThickPoint &a, const TThickPoint &c, const TThickPoint &b, double t)
{
  const double u = 1.0 - t;
  return a * (u * u) + c * (2.0 * t * u) + b * (t * t);
}

double distance(const TThickPoint &p, const TThickPoint &q)
{
  return std::hypot(q.x - p.x, q.y - p.y);
}

// The rectangle between two points, grown by margin on every side.
QRect segmentRect(const TThickPoint &a, const TThickPoint &b, int margin)
{
  return QRect(QPoint(int(a.x), int(a.y)), QPoint(int(b.x), int(b.y)))
      .normalized()
      .adjusted(-margin, -margin, margin, margin);
}

// The box of a curve's three points, grown by margin on every side.
QRect curveRect(const TThickPoint &a, const TThickPoint &c, const TThickPoint &b, int margin)
{
  const double minX = std::min({a.x, c.x, b.x}), maxX = std::max({a.x, c.x, b.x});
  const double minY = std::min({a.y, c.y, b.y}), maxY = std::max({a.y, c.y, b.y});
  return QRect(int(minX) - margin, int(minY) - margin, int(maxX - minX) + 2 * margin, int(maxY - minY) + 2 * margin);
}

// Draws pen lines in steps of 0.4 pen widths along a path of the given length; pointAt maps the path
// parameter 0..1 to a point. The width follows each step's pressure; a step at zero pressure draws nothing
// (a zero-width QPen would be Qt's one-pixel cosmetic pen).
template <class PointAt>
void drawPenPath(QPainter *painter, const TThickPoint &start, double length, PointAt pointAt)
{
  const QPen original = painter->pen();
  const int fullWidth = original.width();
  const double step = std::max(0.4 * fullWidth, 1.0);
  QPen pen = original;
  TThickPoint previous = start;
  for (double s = step; s < length; s += step) {
    const TThickPoint q = pointAt(s / length);
    const double width = fullWidth / 255.0 * q.thick;
    if (width > 0.0) {
      pen.setWidthF(width);
      painter->setPen(pen);
      painter->drawLine(QPointF(previous.x, previous.y), QPointF(q.x, q.y));
    }
    previous = q;
  }
  painter->setPen(original);
}

bool &directDabsEnabled()
{
  static bool enabled = true;
  return enabled;
}

// A painter on a raster picture under a matrix that only moves, where a full-size dab is a plain blend at the
// whole pixel Qt would round it to anyway.
bool blendsAtWholePixels(const QPainter *painter)
{
  return directDabsEnabled() && painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster &&
         painter->worldTransform().type() <= QTransform::TxTranslate;
}

// The picture a painter fills pixel by pixel when a scaled dab can be blended straight into it as the painter
// would draw it: smooth, source over, at full opacity, with no clip and no matrix beyond a move; null otherwise.
// A picture shared with another QImage is left to the painter, which writes where it began.
QImage *directTarget(QPainter *painter)
{
  if (!blendsAtWholePixels(painter) || painter->device()->devType() != QInternal::Image || painter->hasClipping() ||
      painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
      !painter->testRenderHint(QPainter::SmoothPixmapTransform) || painter->testRenderHint(QPainter::Antialiasing) ||
      painter->viewTransformEnabled())
    return nullptr;
  auto *image = static_cast<QImage *>(painter->device());
  return image->isDetached() ? image : nullptr;
}

// Only the world transform is swapped around a dab: it is all that changes, and saving the whole painter state
// for every stamp would cost more than the stamp itself.
//
// A dab scaled by the pressure cannot come from a cache of a few resampled sizes and sub-pixel phases: Qt's smooth
// scaling weighs neighbouring pixels with 8 bits of the position's fraction (4 bits, rounded, below half size), so
// the dab changes with every 1/256 pixel of its position and every thousandth of a pixel of its width. On a plain
// raster picture it is resampled here with Qt's own arithmetic instead, which gives the same pixels.
void drawStampAt(QPainter *painter, const QImage &stamp, double half, const TThickPoint &q, bool scaleByPressure)
{
  const double k = scaleByPressure ? q.thick / 255.0 : 1.0;
  if (k <= 0.0)
    return;
  if (k == 1.0 && blendsAtWholePixels(painter)) {
    // Without the smoothing hint: with it Qt filters even a picture at whole pixels, which gives the same
    // pixels about a hundred times slower.
    const QTransform saved = painter->worldTransform();
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = saved.map(QPointF(q.x, q.y));
    painter->setWorldTransform(QTransform());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QPoint(qRound(centre.x() - half), qRound(centre.y() - half)), stamp);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter->setWorldTransform(saved);
    return;
  }
  if (k == 1.0) {
    painter->drawImage(QPointF(q.x - half, q.y - half), stamp);
    return;
  }
  const QTransform saved = painter->worldTransform();
  QTransform placed = QTransform(k, 0, 0, k, q.x, q.y) * saved;
  if (QImage *target = directTarget(painter)) {
    QTransform stampToTarget = placed;
    stampToTarget.translate(-half, -half);
    if (blendScaledDab(*target, stamp, stampToTarget))
      return;
  }
  painter->setWorldTransform(placed);
  painter->drawImage(QPointF(-half, -half), stamp);
  painter->setWorldTransform(saved);
}

// Stamps from parameter 0 along a path of the given length, each step stepFactor times the stamp's
// (scaled) radius, then one last stamp at end.
template <class PointAt>
void drawStampPath(QPainter *painter, const QImage &stamp, double length, const TThickPoint &end, bool scaleByPressure,
                   double stepFactor, PointAt pointAt)
{
  const double half = stamp.width() / 2.0;
  if (length > 0.0) {
    double s = 0.0;
    do {
      const TThickPoint q = pointAt(s / length);
      drawStampAt(painter, stamp, half, q, scaleByPressure);
      if (scaleByPressure)
        s += std::max(stepFactor * q.thick * half / 255.0, 1.0);
      else
        s += stepFactor * half;
    } while (s < length);
  }
  drawStampAt(painter, stamp, half, end, scaleByPressure);
}

int penMargin(const QPainter *painter)
{
  return painter->pen().width() + 2;
}

int stampMargin(const QImage &stamp)
{
  return int(stamp.width() / 2.0 + 2.0);
}

} // namespace

void paintPenSegment(QPainter *painter, const TThickPoint &a, const TThickPoint &b, QRect *touched)
{
  *touched = segmentRect(a, b, penMargin(painter));
  drawPenPath(painter, a, distance(a, b), [&](double t) { return linearPoint(a, b, t); });
}

void paintPenCurve(QPainter *painter, const TThickPoint &a, const TThickPoint &c, const TThickPoint &b, QRect *touched)
{
  *touched = curveRect(a, c, b, penMargin(painter));
  drawPenPath(painter, a, distance(a, c) + distance(c, b), [&](double t) { return quadraticPoint(a, c, b, t); });
}

void paintStamp(QPainter *painter, const QImage &stamp, const TThickPoint &q, QRect *touched, bool scaleByPressure)
{
  const double reach = stamp.width() / 2.0 + 2.0;
  *touched = QRect(QPoint(int(q.x - reach), int(q.y - reach)), QPoint(int(q.x + reach), int(q.y + reach)));
  if (stamp.width() > 0)
    drawStampAt(painter, stamp, stamp.width() / 2.0, q, scaleByPressure);
}

void paintStampSegment(QPainter *painter, const QImage &stamp, const TThickPoint &a, const TThickPoint &b,
                       QRect *touched, bool scaleByPressure)
{
  *touched = segmentRect(a, b, stampMargin(stamp));
  if (stamp.width() <= 0)
    return;
  drawStampPath(painter, stamp, distance(a, b), b, scaleByPressure, 0.4,
                [&](double t) { return linearPoint(a, b, t); });
}

void paintStampCurve(QPainter *painter, const QImage &stamp, const TThickPoint &a, const TThickPoint &c,
                     const TThickPoint &b, QRect *touched, bool scaleByPressure)
{
  if (stamp.width() <= 1)
    return;
  *touched = curveRect(a, c, b, stampMargin(stamp));
  drawStampPath(painter, stamp, distance(a, c) + distance(c, b), b, scaleByPressure, 0.2,
                [&](double t) { return quadraticPoint(a, c, b, t); });
}

void setDirectDabsEnabled(bool enabled)
{
  directDabsEnabled() = enabled;
}
