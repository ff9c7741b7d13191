#pragma once

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

// Translucent strokes of random colours and widths inside an area of a picture, like a drawn layer; the same seed
// gives the same picture. Shared by the benchmarks that render panels.
inline QImage strokedPicture(const QSize &size, const QRect &area, quint32 seed, bool opaqueBackground, int strokes)
{
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(opaqueBackground ? QColor(250, 245, 235) : QColor(Qt::transparent));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator random(seed);
  for (int i = 0; i < strokes; ++i) {
    const QColor color(random.bounded(256), random.bounded(256), random.bounded(256), 80 + random.bounded(176));
    painter.setPen(QPen(color, 2 + random.bounded(14)));
    const QPoint a(area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height()));
    const QPoint b(area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height()));
    painter.drawLine(a, b);
  }
  return image;
}
