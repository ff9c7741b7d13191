#pragma once

#include "layer.h"

#include <QImage>
#include <QPainter>

// A layer's picture placed on its canvas as it is drawn: a cropped picture from its box's corner, a background or a
// canvas-sized picture as it is.
inline QImage layerOnCanvas(const Layer *layer, const QImage &picture)
{
  if (layer->isBackground || picture.isNull() || (layer->isFullCanvas && picture.size() == layer->canvasSize))
    return picture;
  QImage canvas(layer->canvasSize, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(layer->pictureOrigin(picture.size()), picture);
  return canvas;
}
