#include "strokebuffer.h"

#include <QPainter>

void StrokeBuffer::reset(const QSize &canvasSize)
{
  m_dirty = QRect();
  if (canvasSize.isEmpty()) {
    m_buffer = QImage();
    return;
  }
  m_buffer = QImage(canvasSize, QImage::Format_ARGB32_Premultiplied);
  m_buffer.fill(Qt::transparent);
}

void StrokeBuffer::setSnapshot(const QImage &layerPixels)
{
  m_snapshot = layerPixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // convertToFormat shares the pixels when the format already matches; the snapshot must not follow the layer.
  m_snapshot.detach();
}

QRect StrokeBuffer::layerRect(const QRect &sketchRect, const QTransform &sketchToLayer, const QImage &layer)
{
  return sketchToLayer.mapRect(QRectF(sketchRect)).toAlignedRect() & layer.rect();
}

QRect StrokeBuffer::composite(QImage &layer, const QTransform &sketchToLayer, const QRect &rect, double opacity,
                              bool erase, bool background)
{
  m_dirty |= rect;
  const QRect layerArea = sketchToLayer.inverted().mapRect(QRectF(layer.rect())).toAlignedRect();
  const QRect repaint = rect & layerArea;
  if (opacity >= 1.0 || layer.isNull())
    return repaint;

  const QRect target = layerRect(rect, sketchToLayer, layer) & m_snapshot.rect();
  if (target.isEmpty())
    return repaint;
  QPainter painter(&layer);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(target, m_snapshot, target);
  const QRect stroke = target & m_buffer.rect();
  if (!stroke.isEmpty()) {
    painter.setCompositionMode(erase && !background ? QPainter::CompositionMode_DestinationOut
                                                    : QPainter::CompositionMode_SourceOver);
    painter.setOpacity(opacity);
    painter.drawImage(stroke, m_buffer, stroke);
  }
  return repaint;
}

void StrokeBuffer::end(const QImage &layer, const QTransform &sketchToLayer)
{
  if (!m_dirty.isNull()) {
    const QRect bufferArea = layerRect(m_dirty, sketchToLayer, m_buffer);
    if (!bufferArea.isEmpty()) {
      QPainter painter(&m_buffer);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(bufferArea, Qt::transparent);
    }
    const QRect snapshotArea = layerRect(m_dirty, sketchToLayer, layer) & m_snapshot.rect();
    if (!snapshotArea.isEmpty()) {
      QPainter painter(&m_snapshot);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(snapshotArea, layer, snapshotArea);
    }
  }
  m_dirty = QRect();
}
