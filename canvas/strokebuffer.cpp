#include "strokebuffer.h"

#include "trop.h"

#include <QPainter>

#include <algorithm>

void StrokeBuffer::reset(const QSize &canvasSize)
{
  m_dirty = QRect();
  m_buffer = TRop::transparentImage(canvasSize);
  m_bufferHandedOut = false;
}

void StrokeBuffer::begin(const QSize &layerSize, bool layerClear)
{
  m_dirty = QRect();
  m_layerSize = layerSize.isEmpty() ? QSize() : layerSize;
  m_layerClear = layerClear;
  // Left unset: a tile of it is only read once keep() has filled it, and clearing the whole layer's size at
  // every stroke would cost more than the stroke's first pieces. A clear layer needs none: copying its tiles
  // would only make the system supply fresh pages for both pictures, the slowest part of a first piece.
  m_snapshot = layerSize.isEmpty() || layerClear ? QImage() : QImage(layerSize, QImage::Format_ARGB32_Premultiplied);
  m_tileColumns = (layerSize.width() + tileSide - 1) / tileSide;
  const int rows = (layerSize.height() + tileSide - 1) / tileSide;
  m_kept = QBitArray(m_snapshot.isNull() ? 0 : m_tileColumns * rows);
}

void StrokeBuffer::setSnapshot(const QImage &layerPixels)
{
  const QImage pixels = layerPixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  begin(pixels.size());
  keep(pixels, pixels.rect());
}

QRect StrokeBuffer::tileSpan(const QRect &layerRect) const
{
  const QRect area = layerRect & m_snapshot.rect();
  if (area.isEmpty())
    return QRect();
  return QRect(QPoint(area.left() / tileSide, area.top() / tileSide),
               QPoint(area.right() / tileSide, area.bottom() / tileSide));
}

void StrokeBuffer::keep(const QImage &layer, const QRect &layerRect)
{
  // A layer of another size than the stroke began on has nothing to keep there: its tiles stay transparent.
  const bool sameSize = layer.size() == m_snapshot.size();
  const QRect tiles = tileSpan(layerRect);
  for (int row = tiles.top(); row <= tiles.bottom(); ++row) {
    for (int column = tiles.left(); column <= tiles.right(); ++column) {
      const int index = row * m_tileColumns + column;
      if (m_kept.testBit(index))
        continue;
      m_kept.setBit(index);
      const QRect tile = QRect(column * tileSide, row * tileSide, tileSide, tileSide) & m_snapshot.rect();
      if (sameSize) {
        TRop::copy(m_snapshot, tile.topLeft(), layer, tile);
      } else {
        for (int y = tile.top(); y <= tile.bottom(); ++y) {
          auto *line = reinterpret_cast<quint32 *>(m_snapshot.scanLine(y));
          std::fill(line + tile.left(), line + tile.right() + 1, 0u);
        }
      }
    }
  }
}

QImage StrokeBuffer::before(const QImage &layer, const QRect &layerRect)
{
  if (m_layerClear)
    return TRop::transparentImage(layerRect.size());
  // Tiles the stroke never reached still hold on the layer what was there before it.
  keep(layer, layerRect);
  return m_snapshot.copy(layerRect);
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

  const QRect target = layerRect(rect, sketchToLayer, layer) & layerBounds();
  if (target.isEmpty())
    return repaint;
  keep(layer, target);
  QPainter painter(&layer);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (m_layerClear)
    painter.fillRect(target, Qt::transparent);
  else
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

void StrokeBuffer::end(const QTransform &sketchToLayer)
{
  if (m_bufferHandedOut && !m_dirty.isNull()) {
    const QRect bufferArea = layerRect(m_dirty, sketchToLayer, m_buffer);
    if (!bufferArea.isEmpty()) {
      QPainter painter(&m_buffer);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(bufferArea, Qt::transparent);
    }
  }
  m_snapshot = QImage();
  m_layerSize = QSize();
  m_layerClear = false;
  m_kept = QBitArray();
  m_dirty = QRect();
  m_bufferHandedOut = false;
}
